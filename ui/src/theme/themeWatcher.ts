import { backendApi } from "@/bridge/backendApi";

const DARK_QUERY = "(prefers-color-scheme: dark)";

function systemPrefersDark(): boolean {
  return typeof window.matchMedia === "function" && window.matchMedia(DARK_QUERY).matches;
}

// "light" and "dark" are explicit; anything else follows the system.
export function applyTheme(theme: string | undefined | null) {
  const dark = theme === "dark" || (theme !== "light" && systemPrefersDark());
  document.documentElement.classList.toggle("dark", dark);
}

// Applies `initial` at once, then every theme the backend announces, and
// re-applies the remembered theme when the system appearance changes.
// Returns the function that stops watching.
export function startThemeWatcher(initial = "dark"): () => void {
  let remembered: string = initial;
  applyTheme(remembered);

  let stopped = false;
  let unlisten: (() => void) | undefined;
  backendApi
    .onThemeChanged(({ payload }) => {
      remembered = payload?.themeChanged ?? "";
      applyTheme(remembered);
    })
    .then((stop) => (stopped ? stop() : (unlisten = stop)))
    .catch(() => {});

  const media = typeof window.matchMedia === "function" ? window.matchMedia(DARK_QUERY) : undefined;
  const onSystemChange = () => applyTheme(remembered || "system");
  media?.addEventListener("change", onSystemChange);

  return () => {
    stopped = true;
    unlisten?.();
    media?.removeEventListener("change", onSystemChange);
  };
}

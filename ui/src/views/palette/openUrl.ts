import { backendApi } from "@/bridge/backendApi";
import { usePaletteStore } from "./paletteStore";

export const RESET_AFTER_OPEN_MS = 250;

// Opens an address in the default browser. The palette does not hide itself:
// the window hides when the browser takes the focus. It returns home shortly
// after, whether or not opening worked.
export function openUrl(url: string): Promise<void> {
  return backendApi
    .openUrl(url)
    .catch((error: unknown) => console.error("Could not open", url, error))
    .finally(() => {
      setTimeout(() => usePaletteStore.getState().resetPalette(), RESET_AFTER_OPEN_MS);
    });
}

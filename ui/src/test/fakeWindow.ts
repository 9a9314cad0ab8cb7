import { createFakeRevlane, type FakeConfig } from "@/dev/fakeBackend";

// Installs the harness bridge on window for one test and returns its controls.
export function installFakeRevlane(config: FakeConfig = {}) {
  const { shell, control } = createFakeRevlane({ latencyMs: 0, ...config });
  window.revlane = shell;
  return control;
}

// A matchMedia whose dark preference the test can flip.
export function installColorScheme(initiallyDark: boolean) {
  let dark = initiallyDark;
  const listeners = new Set<() => void>();
  window.matchMedia = ((query: string) => ({
    get matches() {
      return query.includes("dark") ? dark : false;
    },
    media: query,
    addEventListener: (_: string, listener: () => void) => listeners.add(listener),
    removeEventListener: (_: string, listener: () => void) => listeners.delete(listener),
  })) as unknown as typeof window.matchMedia;
  return {
    setDark(value: boolean) {
      dark = value;
      for (const listener of listeners) listener();
    },
  };
}

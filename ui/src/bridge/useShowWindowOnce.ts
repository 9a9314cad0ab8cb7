import { useEffect } from "react";
import { backendApi } from "./backendApi";

// Setup and settings windows are created hidden: each shows itself once its page
// has rendered, so the user never sees an empty frame. One call per page load,
// however often the view mounts. The palette never shows itself: it comes up only
// when the user asks for it (shortcut, tray, second launch), whatever it draws.
let shown = false;

export function useShowWindowOnce() {
  useEffect(() => {
    if (shown || globalThis.currentView === "palette") return;
    shown = true;
    backendApi.showCurrentWindow().catch((error: unknown) => {
      console.error("Revlane could not show its window:", error);
    });
  }, []);
}

export function resetShowWindowOnceForTests() {
  shown = false;
}

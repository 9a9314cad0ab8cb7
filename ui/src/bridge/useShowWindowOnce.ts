import { useEffect } from "react";
import { backendApi } from "./backendApi";

// Setup and settings windows are created hidden: each shows itself once its page
// has rendered, so the user never sees an empty frame. One call per page load,
// however often the view mounts.
let shown = false;

export function useShowWindowOnce() {
  useEffect(() => {
    if (shown) return;
    shown = true;
    backendApi.showCurrentWindow().catch((error: unknown) => {
      console.error("Revlane could not show its window:", error);
    });
  }, []);
}

export function resetShowWindowOnceForTests() {
  shown = false;
}

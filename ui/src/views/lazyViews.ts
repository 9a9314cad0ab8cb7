import { lazy } from "react";

// The setup and settings views (the particle field, the beams, the forms) load
// only in their own windows, so the palette's first render never pays for them.
const loadSetup = () => import("./setup/SetupView");
const loadSettings = () => import("./settings/SettingsView");

export const SetupView = lazy(() => loadSetup().then((module) => ({ default: module.SetupView })));
export const SettingsView = lazy(() => loadSettings().then((module) => ({ default: module.SettingsView })));

// Starts loading a window's view while its profile is still being asked for.
export function preloadView(view: string | undefined) {
  if (view === "setup") void loadSetup();
  else if (view === "settings") void loadSettings();
}

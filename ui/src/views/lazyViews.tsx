import { lazy, type ComponentType } from "react";

// The setup and settings views (the particle field, the beams, the forms, and
// the animation library and tooltips they use) load only in their own windows,
// so the palette's first render never pays for them.
const loadSetup = () => import("./setup/SetupView");
const loadSettings = () => import("./settings/SettingsView");
const loadProviders = () => import("./OwnWindowProviders");

function ownWindowView(loadView: () => Promise<ComponentType>) {
  return lazy(async () => {
    const [View, { OwnWindowProviders }] = await Promise.all([loadView(), loadProviders()]);
    return {
      default: () => (
        <OwnWindowProviders>
          <View />
        </OwnWindowProviders>
      ),
    };
  });
}

export const SetupView = ownWindowView(() => loadSetup().then((module) => module.SetupView));
export const SettingsView = ownWindowView(() => loadSettings().then((module) => module.SettingsView));

// Starts loading a window's view while its profile is still being asked for.
export function preloadView(view: string | undefined) {
  if (view === "setup" || view === "settings") void loadProviders();
  if (view === "setup") void loadSetup();
  else if (view === "settings") void loadSettings();
}

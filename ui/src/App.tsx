import { useSuspenseQuery } from "@tanstack/react-query";
import { lazy, type ComponentType } from "react";
import { appQuery } from "@/queries/appQuery";
import { PageStateProvider } from "@/state/pageState";
import { PaletteView } from "@/views/palette/PaletteView";

// The setup and settings views (the particle field, the beams, the forms) load
// only in their own windows, so the palette's first render never pays for them.
const SetupView = lazy(() => import("@/views/setup/SetupView").then((module) => ({ default: module.SetupView })));
const SettingsView = lazy(() =>
  import("@/views/settings/SettingsView").then((module) => ({ default: module.SettingsView })),
);

const VIEWS: Record<string, ComponentType> = {
  palette: PaletteView,
  setup: SetupView,
  settings: SettingsView,
};

export function App() {
  const view = globalThis.currentView;
  const { data } = useSuspenseQuery(appQuery(view));

  if (!data.userProfile) return <SetupView />;

  const View = view ? VIEWS[view] : undefined;
  // A window whose view is unknown shows an empty page.
  if (!View) return null;
  return (
    <PageStateProvider userProfile={data.userProfile} settings={globalThis.settings}>
      <View />
    </PageStateProvider>
  );
}

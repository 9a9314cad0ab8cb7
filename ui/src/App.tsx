import { useSuspenseQuery } from "@tanstack/react-query";
import type { ComponentType } from "react";
import { appQuery } from "@/queries/appQuery";
import { PageStateProvider } from "@/state/pageState";
import { SettingsView, SetupView } from "@/views/lazyViews";
import { PaletteView } from "@/views/palette/PaletteView";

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

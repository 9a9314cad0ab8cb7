import { AppIcon } from "@/components/AppIcon";
import { H3 } from "@/components/Typography";

export function AboutTab() {
  return (
    <div data-slot="about-tab" className="flex flex-1 flex-col items-center justify-center gap-2 text-center">
      <AppIcon aria-label="app-logo" className="w-56" />
      <H3>Revlane</H3>
      <p className="text-sm text-zinc-500 dark:text-zinc-400">Version: {globalThis.appVersion}</p>
    </div>
  );
}

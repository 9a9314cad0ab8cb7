import { useShowWindowOnce } from "@/bridge/useShowWindowOnce";

// Placeholder: the settings window is not built yet.
export function SettingsView() {
  useShowWindowOnce();
  return (
    <div data-slot="settings-view" data-decorated="" data-placeholder="" className="flex h-full items-center justify-center p-8 text-sm text-zinc-500">
      Settings view placeholder
    </div>
  );
}

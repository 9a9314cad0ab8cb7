import { useShowWindowOnce } from "@/bridge/useShowWindowOnce";

// Placeholder: sign-in is not built yet. The container marks itself as
// decorated, like the finished view will.
export function SetupView() {
  useShowWindowOnce();
  return (
    <div data-slot="setup-view" data-decorated="" data-placeholder="" className="flex h-full items-center justify-center p-8 text-sm text-zinc-500">
      Setup view placeholder
    </div>
  );
}

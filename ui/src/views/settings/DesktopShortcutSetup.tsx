import { CheckCircleFillIcon } from "@primer/octicons-react";
import { useQuery, useQueryClient } from "@tanstack/react-query";
import { useState } from "react";
import { backendApi } from "@/bridge/backendApi";
import { Button } from "@/components/Button";
import { FieldError } from "@/components/FieldError";
import { usePageState } from "@/state/pageState";
import { shortcutLabel } from "./shortcut";
import { desktopShortcutQuery } from "./settingsQueries";

// On GNOME without a global shortcut for applications, the shortcut is set up in
// GNOME's own keyboard settings, at the user's request. Once it is, recording another
// combination moves it there too.
export function DesktopShortcutSetup() {
  const queryClient = useQueryClient();
  const { data } = useQuery(desktopShortcutQuery());
  const label = shortcutLabel(usePageState((state) => state.settings.globalShortcut));
  const [error, setError] = useState("");
  const [busy, setBusy] = useState(false);

  if (!data?.offered) return null;

  async function setUp() {
    setError("");
    setBusy(true);
    try {
      await backendApi.setUpDesktopShortcut();
      await queryClient.invalidateQueries({ queryKey: desktopShortcutQuery().queryKey });
    } catch (failure) {
      setError(typeof failure === "string" ? failure : String(failure));
    } finally {
      setBusy(false);
    }
  }

  return (
    <div data-slot="desktop-shortcut" className="mt-4 flex flex-col">
      {data.setUp ? (
        <p role="status" className="flex items-center gap-1.5 text-sm text-zinc-500">
          <CheckCircleFillIcon size={16} className="text-success" />
          {label} shows Revlane through GNOME&apos;s keyboard settings.
        </p>
      ) : (
        <div>
          <Button variant="outline" disabled={busy} onClick={() => void setUp()}>
            Set up {label} in GNOME
          </Button>
        </div>
      )}
      <FieldError error={error} />
    </div>
  );
}

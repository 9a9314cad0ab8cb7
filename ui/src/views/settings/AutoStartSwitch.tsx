import { useSuspenseQuery } from "@tanstack/react-query";
import { useState } from "react";
import { backendApi } from "@/bridge/backendApi";
import { Switch } from "@/components/Switch";
import { autoStartQuery } from "./settingsQueries";

export function AutoStartSwitch() {
  const { data } = useSuspenseQuery(autoStartQuery());
  const [checked, setChecked] = useState(data.autoStartEnabled);

  function change(next: boolean) {
    // The switch moves at once and stays where the user put it.
    setChecked(next);
    (next ? backendApi.enableAutoStart() : backendApi.disableAutoStart()).catch((error: unknown) => {
      console.error("Unable to change launch on login:", error);
    });
  }

  return (
    <div className="flex items-center gap-3">
      <Switch id="autostart" checked={checked} onCheckedChange={change} />
      <label htmlFor="autostart" className="text-sm font-normal">
        Launch on login
      </label>
    </div>
  );
}

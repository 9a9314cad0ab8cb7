import { useEffect, useState } from "react";
import { backendApi } from "@/bridge/backendApi";
import { subscribeWhileMounted } from "@/bridge/subscribeWhileMounted";
import { Button } from "@/components/Button";
import { KeyCap } from "@/components/KeyCap";
import { inPageCommandKey } from "@/lib/keys";

type UpdateEvent = Parameters<Parameters<typeof backendApi.onAppUpdated>[0]>[0];

function restart() {
  backendApi.restartApp().catch(() => {});
}

export function UpdateNotice() {
  const [installed, setInstalled] = useState(false);

  useEffect(
    () =>
      subscribeWhileMounted<UpdateEvent>(
        (handler) => backendApi.onAppUpdated(handler),
        (event) => {
          // Only an event that carries an update counts.
          if (event.payload != null) setInstalled(true);
        },
      ),
    [],
  );

  useEffect(() => {
    if (!installed) return;
    const onKeyDown = (event: KeyboardEvent) => {
      if ((event.metaKey || event.ctrlKey) && event.key.toLowerCase() === "u") {
        event.preventDefault();
        restart();
      }
    };
    window.addEventListener("keydown", onKeyDown);
    return () => window.removeEventListener("keydown", onKeyDown);
  }, [installed]);

  if (!installed) return null;
  // It springs in from nothing once an update is installed, and stays.
  return (
    <div data-slot="update-notice" className="relative ml-auto shrink-0 animate-spring-in">
      <span
        aria-hidden="true"
        className="absolute -inset-1 animate-glow rounded-lg bg-linear-to-r from-pink-500/60 to-violet-500/60 blur-md"
      />
      <Button variant="outline" size="xs" onClick={restart} className="relative gap-1.5">
        Restart to Update
        <span className="flex gap-0.5">
          <KeyCap>{inPageCommandKey()}</KeyCap>
          <KeyCap>U</KeyCap>
        </span>
      </Button>
    </div>
  );
}

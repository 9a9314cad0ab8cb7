import { AlertIcon } from "@primer/octicons-react";
import { useQueryClient } from "@tanstack/react-query";
import { useCallback, useEffect, useRef, useState } from "react";
import { useOnAuthMessage } from "@/bridge/useOnAuthMessage";
import { useShowWindowOnce } from "@/bridge/useShowWindowOnce";
import { Button } from "@/components/Button";
import { capitalizeFirst } from "@/lib/text";
import { appQuery } from "@/queries/appQuery";
import { retryDelay } from "@/queries/queryClient";

// The query's own three retries are over when this view appears: later attempts go
// on from the fourth delay (8 s, 16 s, then every 30 s).
const RETRIES_BEFORE = 3;

export function errorText(error: unknown): string {
  if (typeof error === "string") return error;
  if (error instanceof Error) return error.message;
  return String(error);
}

// A token GitHub refused, or none at all: the setup window asks for a sign-in, and
// retrying here cannot help until one happens.
export function isSignedOut(text: string): boolean {
  return text === "token is missing" || text.includes("Bad credentials");
}

// What a window shows when its profile could not be loaded: what is wrong and a
// Retry. It tries again by itself, with growing pauses, each time the window is shown
// again and after a sign-in; once the profile comes, `onRecovered` draws the view.
export function StartupProblem({ error, onRecovered }: { error: unknown; onRecovered: () => void }) {
  // A settings window is created hidden and shows itself once drawn, also now.
  useShowWindowOnce();
  const client = useQueryClient();
  const [lastError, setLastError] = useState(error);
  const [retrying, setRetrying] = useState(false);
  const [failures, setFailures] = useState(RETRIES_BEFORE);
  const inFlight = useRef(false);

  const retry = useCallback(async () => {
    if (inFlight.current) return;
    inFlight.current = true;
    setRetrying(true);
    try {
      await client.fetchQuery({ ...appQuery(globalThis.currentView), retry: false });
      onRecovered();
    } catch (failure) {
      setLastError(failure);
      setFailures((count) => count + 1);
    } finally {
      inFlight.current = false;
      setRetrying(false);
    }
  }, [client, onRecovered]);

  useEffect(() => {
    const timer = setTimeout(() => void retry(), retryDelay(failures));
    return () => clearTimeout(timer);
  }, [failures, retry]);

  useEffect(() => {
    const onVisibility = () => {
      if (document.visibilityState === "visible") void retry();
    };
    document.addEventListener("visibilitychange", onVisibility);
    return () => document.removeEventListener("visibilitychange", onVisibility);
  }, [retry]);

  useOnAuthMessage((event) => {
    if (event.payload?.authMessage?.ok === true) void retry();
  });

  const text = errorText(lastError);
  const signedOut = isSignedOut(text);
  return (
    <div
      data-slot="startup-problem"
      className="flex h-full flex-col items-center justify-center gap-3 p-6 text-center text-zinc-900 dark:text-zinc-100"
    >
      <h1 className="text-lg font-semibold">{signedOut ? "Signed out of GitHub" : "Can't reach GitHub"}</h1>
      <p role="alert" className="flex items-center gap-1.5 text-sm text-alert">
        <AlertIcon size={16} className="shrink-0" />
        <span>{capitalizeFirst(text)}</span>
      </p>
      <Button variant="outline" size="sm" disabled={retrying} onClick={() => void retry()}>
        Retry
      </Button>
    </div>
  );
}

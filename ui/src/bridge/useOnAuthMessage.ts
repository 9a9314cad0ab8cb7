import { useEffect, useRef } from "react";
import type { AuthMessage } from "@/lib/types";
import { backendApi, type BridgeEvent } from "./backendApi";

// Subscribes while the calling component is shown; always calls the newest handler.
export function useOnAuthMessage(handler: (event: BridgeEvent<{ authMessage: AuthMessage }>) => void) {
  const latest = useRef(handler);
  latest.current = handler;
  useEffect(
    () =>
      subscribeWhileMounted<BridgeEvent<{ authMessage: AuthMessage }>>(
        (h) => backendApi.onAuthMessage(h),
        (e) => latest.current(e),
      ),
    [],
  );
}

// Starts a subscription and returns the cleanup that ends it, even when the
// component goes away before the subscription is confirmed.
export function subscribeWhileMounted<E>(
  start: (handler: (event: E) => void) => Promise<() => void>,
  handler: (event: E) => void,
): () => void {
  let ended = false;
  let unlisten: (() => void) | undefined;
  start(handler)
    .then((stop) => {
      if (ended) stop();
      else unlisten = stop;
    })
    .catch(() => {});
  return () => {
    ended = true;
    unlisten?.();
  };
}

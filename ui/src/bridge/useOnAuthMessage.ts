import { useEffect, useRef } from "react";
import type { AuthMessage } from "@/lib/types";
import { backendApi, type BridgeEvent } from "./backendApi";
import { subscribeWhileMounted } from "./subscribeWhileMounted";

type AuthEvent = BridgeEvent<{ authMessage: AuthMessage }>;

// Subscribes while the calling component is shown; always calls the newest handler.
export function useOnAuthMessage(handler: (event: AuthEvent) => void) {
  const latest = useRef(handler);
  latest.current = handler;
  useEffect(
    () =>
      subscribeWhileMounted<AuthEvent>(
        (h) => backendApi.onAuthMessage(h),
        (event) => latest.current(event),
      ),
    [],
  );
}

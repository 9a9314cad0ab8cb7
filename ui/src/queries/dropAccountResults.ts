import type { QueryClient } from "@tanstack/react-query";
import { backendApi, type BridgeEvent } from "@/bridge/backendApi";
import { subscribeWhileMounted } from "@/bridge/subscribeWhileMounted";
import type { AuthMessage } from "@/lib/types";
import type { AppResult } from "@/queries/appQuery";
import { usePaletteStore } from "@/views/palette/paletteStore";

type AuthEvent = BridgeEvent<{ authMessage: AuthMessage } | null | undefined>;

const PROFILE_KEY = ["app"];

// A sign-in (ok) or a sign-out (not ok, no message: the token was deleted) ends the
// account whose results this window holds: they are all dropped, and what is shown
// is asked for again. After a sign-in the profile is fetched again in place, so the
// view stays up while the new account's arrives; after a sign-out the window holds
// no profile, which is what makes it show the welcome view with its ways to sign in.
// A failed sign-in changes no account and drops nothing.
export function dropResultsOnAccountChange(client: QueryClient, message: AuthMessage | undefined) {
  const signedIn = message?.ok === true;
  const signedOut = message?.ok === false && message.msg == null;
  if (!signedIn && !signedOut) return;
  usePaletteStore.getState().resetPalette();
  if (signedOut) {
    void client.resetQueries({ predicate: (query) => query.queryKey[0] !== PROFILE_KEY[0] });
    client.setQueryData<AppResult>(PROFILE_KEY, {});
    return;
  }
  void client.resetQueries({ predicate: (query) => query.queryKey[0] !== PROFILE_KEY[0] });
  void client.invalidateQueries({ queryKey: PROFILE_KEY });
}

// Listens for the page's whole life; every window runs one.
export function startDroppingResultsOnAccountChange(client: QueryClient): () => void {
  return subscribeWhileMounted<AuthEvent>(
    (handler) => backendApi.onAuthMessage(handler),
    (event) => dropResultsOnAccountChange(client, event.payload?.authMessage),
  );
}

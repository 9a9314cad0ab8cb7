import { useState } from "react";
import { backendApi } from "@/bridge/backendApi";
import { useOnAuthMessage } from "@/bridge/useOnAuthMessage";
import { useShowWindowOnce } from "@/bridge/useShowWindowOnce";
import { Button } from "@/components/Button";
import { FieldError } from "@/components/FieldError";
import { ShortcutHint } from "@/components/ShortcutHint";
import { H1, H4 } from "@/components/Typography";
import { keyCapLabel } from "@/lib/keys";
import { DEFAULT_SETTINGS } from "@/state/pageState";
import { parseShortcut } from "@/views/settings/shortcut";
import { BeamsIllustration } from "./BeamsIllustration";
import { hasBrowserSignIn } from "./browserSignIn";
import { ParticleField } from "./ParticleField";
import { TokenDialog } from "./TokenDialog";

// The keys of the shortcut in effect, as key caps show them here.
function shortcutKeys(): string[] {
  const { modifiers, mainKey } = parseShortcut(globalThis.settings?.globalShortcut ?? DEFAULT_SETTINGS.globalShortcut);
  return [...modifiers, ...(mainKey ? [mainKey] : [])].map((key) => keyCapLabel(key.value));
}

const MAIN_BUTTON = "bg-linear-to-r from-pink-500 to-purple-600 font-bold text-white hover:opacity-90";

export function SetupView() {
  useShowWindowOnce();
  const [signedIn, setSignedIn] = useState(false);
  const [tokenDialogOpen, setTokenDialogOpen] = useState(false);
  // Why the user is asked to sign in (again), when the backend said it.
  const [problem, setProblem] = useState<string | null>(globalThis.signInProblem ?? null);

  useOnAuthMessage((event) => {
    const message = event.payload?.authMessage;
    if (message?.ok === true) {
      setSignedIn(true);
      setProblem(null);
    } else if (message?.ok === false && message.msg) {
      setSignedIn(false);
      setProblem(message.msg);
    }
  });

  return (
    <div data-slot="setup-view" data-decorated="" className="relative flex h-full items-center justify-center overflow-hidden bg-black p-6 text-zinc-100">
      <ParticleField />
      <main
        data-slot="setup-card"
        className="relative flex w-3/4 min-w-[75%] flex-col items-center rounded-2xl border border-fuchsia-500/20 bg-zinc-950/45 p-8 text-center backdrop-blur-md"
      >
        <H1>
          Welcome to{" "}
          <span className="bg-linear-to-r from-purple-500 to-pink-500 bg-clip-text text-transparent">Revlane</span>
        </H1>
        <H4 className="mt-2 italic">GitHub in your flow, not in your way</H4>
        <BeamsIllustration />
        {signedIn ? (
          <H4 data-slot="signed-in" className="mt-4 flex flex-wrap items-center justify-center gap-2">
            <span aria-hidden="true">🎉</span>
            <span> You’re in!</span>
            <ShortcutHint label="Press" keys={shortcutKeys()} className="gap-2" />
            <span>anytime to bring up Revlane.</span>
          </H4>
        ) : !hasBrowserSignIn() ? (
          // Without an OAuth application the token is the way in, offered as the main button.
          <div className="mt-2 flex flex-col items-center">
            <FieldError error={problem} className="mb-2" />
            <Button onClick={() => setTokenDialogOpen(true)} className={MAIN_BUTTON}>
              Configure via PAT
            </Button>
          </div>
        ) : (
          <div className="mt-2 flex flex-col items-center">
            <FieldError error={problem} className="mb-2" />
            <Button onClick={() => void backendApi.startAuthFlow().catch(() => {})} className={MAIN_BUTTON}>
              Login with GitHub
            </Button>
            <p className="mt-2 text-sm text-zinc-300">
              Using GitHub Enterprise?{" "}
              <button
                type="button"
                onClick={() => setTokenDialogOpen(true)}
                className="cursor-pointer font-semibold underline underline-offset-2 hover:text-indigo-400"
              >
                Configure via PAT
              </button>
            </p>
          </div>
        )}
      </main>
      <TokenDialog open={tokenDialogOpen} onOpenChange={setTokenDialogOpen} onAuthSuccess={() => setSignedIn(true)} />
    </div>
  );
}

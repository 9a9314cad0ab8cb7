import { useState, type FormEvent } from "react";
import { backendApi } from "@/bridge/backendApi";
import { withMinimumDuration } from "@/bridge/withMinimumDuration";
import { Button } from "@/components/Button";
import { Spinner } from "@/components/Spinner";
import { SwapFace } from "@/components/SwapFace";
import { TextInput } from "@/components/TextInput";
import { createTokenUrl } from "./tokenUrl";

function errorText(error: unknown): string {
  return typeof error === "string" ? error : error instanceof Error ? error.message : String(error);
}

export function TokenForm({ onCancel, onAuthSuccess }: { onCancel: () => void; onAuthSuccess: () => void }) {
  const [token, setToken] = useState("");
  const [error, setError] = useState("");
  const [inFlight, setInFlight] = useState(false);

  async function submit(event: FormEvent) {
    event.preventDefault();
    if (token === "" || inFlight) return;
    setInFlight(true);
    setError("");
    try {
      // The token goes as typed; the backend decides what it accepts.
      await withMinimumDuration(backendApi.authenticate(token));
      setInFlight(false);
      onAuthSuccess();
    } catch (failure) {
      setInFlight(false);
      setError(errorText(failure));
    }
  }

  return (
    <form data-slot="token-form" onSubmit={submit} className="flex flex-col">
      <p className="mb-2 text-sm text-zinc-500 dark:text-zinc-400">
        <button
          type="button"
          onClick={() => void backendApi.openUrl(createTokenUrl()).catch(() => {})}
          className="cursor-pointer font-semibold text-indigo-500 underline underline-offset-2"
        >
          Create Token
        </button>{" "}
        and paste it below.
      </p>
      <TextInput
        name="token"
        id="pasted-token"
        aria-label="Token"
        placeholder="Paste your token"
        autoComplete="off"
        // The dialog opens to paste a token: the field takes the focus.
        autoFocus
        value={token}
        error={error}
        onChange={(event) => setToken(event.target.value)}
      />
      <div className="mt-4 flex items-center justify-between">
        <Button variant="secondary" onClick={onCancel}>
          Cancel
        </Button>
        <Button
          type="submit"
          disabled={token === "" || inFlight}
          aria-busy={inFlight || undefined}
          className="w-32 overflow-hidden"
        >
          <SwapFace face={inFlight ? "spinner" : "submit"}>
            {inFlight ? <Spinner aria-label="Signing in" className="size-5" /> : "Submit"}
          </SwapFace>
        </Button>
      </div>
    </form>
  );
}

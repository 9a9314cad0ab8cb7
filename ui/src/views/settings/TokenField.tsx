import { CheckIcon, CopyIcon, EyeClosedIcon, EyeIcon } from "@primer/octicons-react";
import { useEffect, useRef, useState } from "react";
import { Button } from "@/components/Button";
import { SwapFace } from "@/components/SwapFace";
import { TextInput } from "@/components/TextInput";
import { Tooltip } from "@/components/Tooltip";

const COPIED_MARK_MS = 600;

export function TokenField({ token }: { token: string }) {
  const [revealed, setRevealed] = useState(false);
  const [copying, setCopying] = useState(false);
  const timer = useRef<ReturnType<typeof setTimeout>>(undefined);

  useEffect(() => () => clearTimeout(timer.current), []);

  async function copy() {
    clearTimeout(timer.current);
    setCopying(true);
    try {
      await navigator.clipboard.writeText(token);
    } catch (error) {
      console.error("Failed to copy:", error);
    } finally {
      timer.current = setTimeout(() => setCopying(false), COPIED_MARK_MS);
    }
  }

  return (
    <div data-slot="token-field" className="flex items-start gap-2">
      <div className="flex-1">
        <TextInput
          name="token"
          aria-label="GitHub Token"
          type={revealed ? "text" : "password"}
          value={token}
          readOnly
          disabled
        />
      </div>
      <Tooltip content="Show password">
        <Button
          variant="outline"
          size="icon-lg"
          aria-label="Show password"
          aria-pressed={revealed}
          onClick={() => setRevealed((shown) => !shown)}
          className="h-10 w-10"
        >
          {revealed ? <EyeIcon size={16} /> : <EyeClosedIcon size={16} />}
        </Button>
      </Tooltip>
      <Tooltip content="Copy password">
        <Button
          variant="outline"
          size="icon-lg"
          aria-label="Copy password"
          onClick={() => void copy()}
          className="h-10 w-10 overflow-hidden"
        >
          <SwapFace face={copying ? "copied" : "copy"}>
            {copying ? <CheckIcon size={16} className="text-success" /> : <CopyIcon size={16} />}
          </SwapFace>
        </Button>
      </Tooltip>
    </div>
  );
}

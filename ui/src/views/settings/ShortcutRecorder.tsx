import { CheckCircleFillIcon } from "@primer/octicons-react";
import { AnimatePresence } from "motion/react";
import * as motion from "motion/react-m";
import { useEffect, useRef, useState, type KeyboardEvent } from "react";
import { backendApi } from "@/bridge/backendApi";
import { KeyCap } from "@/components/KeyCap";
import { TextInput } from "@/components/TextInput";
import { keyCapLabel } from "@/lib/keys";
import { usePageState } from "@/state/pageState";
import { EMPTY_COMBINATION, combinationOf, formatShortcut, isComplete, parseShortcut, type Combination } from "./shortcut";

const SAVED_MARK_MS = 1000;

export function ShortcutRecorder() {
  const shortcutInEffect = usePageState((state) => state.settings.globalShortcut);
  const setGlobalShortcut = usePageState((state) => state.setGlobalShortcut);
  const [combination, setCombination] = useState<Combination>(() => parseShortcut(shortcutInEffect));
  // Until the user records another one, the field says why the stored shortcut does not work.
  const [error, setError] = useState(() => globalThis.shortcutError ?? "");
  const [focused, setFocused] = useState(false);
  const [saved, setSaved] = useState(false);
  const restoreOnBlur = useRef(false);
  const inputRef = useRef<HTMLInputElement>(null);

  useEffect(() => {
    if (!saved) return;
    const timer = setTimeout(() => setSaved(false), SAVED_MARK_MS);
    return () => clearTimeout(timer);
  }, [saved]);

  async function save(text: string) {
    try {
      await backendApi.replaceGlobalShortcut(text);
      setGlobalShortcut(text);
      restoreOnBlur.current = false;
      inputRef.current?.blur();
      setSaved(true);
    } catch (failure) {
      setError(`Unable to save shortcut: ${typeof failure === "string" ? failure : String(failure)}`);
    }
  }

  function onKeyDown(event: KeyboardEvent<HTMLInputElement>) {
    event.preventDefault();
    setError("");
    restoreOnBlur.current = true;
    if (event.code === "Escape" || event.key === "Escape") {
      setCombination(EMPTY_COMBINATION);
    } else if ((event.key === "Enter" || event.code === "Enter") && isComplete(combination)) {
      void save(formatShortcut(combination));
    } else {
      setCombination(combinationOf(event.nativeEvent));
    }
  }

  function onBlur() {
    setFocused(false);
    if (restoreOnBlur.current) {
      restoreOnBlur.current = false;
      setCombination(parseShortcut(shortcutInEffect));
    }
  }

  const symbols = [...combination.modifiers, ...(combination.mainKey ? [combination.mainKey] : [])].map((key) =>
    keyCapLabel(key.symbol),
  );

  return (
    <div data-slot="shortcut-recorder" className="flex flex-col">
      <label htmlFor="shortcut" className="mb-4 text-sm font-medium">
        Show Revlane
      </label>
      <div className="flex items-start gap-3">
        <div className="relative w-60">
          <TextInput
            ref={inputRef}
            name="shortcut"
            value=""
            onChange={() => {}}
            onKeyDown={onKeyDown}
            onFocus={() => setFocused(true)}
            onBlur={onBlur}
            error={error}
            autoComplete="off"
            data-shortcut={formatShortcut(combination)}
            // The field shows key caps and a caret of its own, never typed text.
            style={{ caretColor: "transparent" }}
          />
          <div
            data-slot="shortcut-keys"
            aria-hidden="true"
            className="pointer-events-none absolute top-0 left-2 flex h-10 items-center gap-1"
          >
            {symbols.map((symbol, index) => (
              <KeyCap key={`${symbol}-${index}`}>{symbol}</KeyCap>
            ))}
            {focused ? (
              <motion.span
                data-slot="shortcut-caret"
                className="ml-0.5 h-5 w-0.5 bg-primary"
                initial={{ opacity: 0 }}
                animate={{ opacity: 1 }}
                transition={{ duration: 0.8, repeat: Infinity, repeatType: "reverse" }}
              />
            ) : null}
          </div>
        </div>
        <AnimatePresence>
          {saved ? (
            <motion.span
              key="saved"
              data-slot="shortcut-saved"
              role="status"
              aria-label="Shortcut saved"
              className="flex h-10 items-center text-success"
              initial={{ scale: 0.1, opacity: 0 }}
              animate={{ scale: 1, opacity: 1 }}
              exit={{ scale: 0.1, opacity: 0 }}
              transition={{ type: "spring", duration: 0.3, bounce: 0.4 }}
            >
              <CheckCircleFillIcon size={20} />
            </motion.span>
          ) : null}
        </AnimatePresence>
      </div>
      {focused ? (
        <p data-slot="shortcut-help" className="mt-2 flex items-center gap-1 text-xs text-zinc-500">
          Press desired key combination and press <KeyCap>↵</KeyCap>
        </p>
      ) : null}
    </div>
  );
}

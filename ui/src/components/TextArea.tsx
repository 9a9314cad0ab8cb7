import { useLayoutEffect, useRef, type ComponentProps } from "react";
import { cn } from "@/lib/cn";
import { FieldError } from "./FieldError";

type TextAreaProps = ComponentProps<"textarea"> & { error?: string | null; maxHeight?: number };

// Grows with its content up to `maxHeight`, then scrolls.
export function fitHeight(element: HTMLTextAreaElement, maxHeight: number) {
  element.style.height = "auto";
  const height = Math.min(element.scrollHeight, maxHeight);
  element.style.height = `${height}px`;
  element.style.overflowY = element.scrollHeight > maxHeight ? "auto" : "hidden";
}

export function TextArea({ error, maxHeight = 160, onChange, id, name, className, ...props }: TextAreaProps) {
  const ref = useRef<HTMLTextAreaElement>(null);
  const invalid = Boolean(error);

  useLayoutEffect(() => {
    if (ref.current) fitHeight(ref.current, maxHeight);
  }, [props.value, maxHeight]);

  return (
    <div data-slot="text-area" className="flex flex-col">
      <textarea
        ref={ref}
        id={id ?? name}
        name={name}
        rows={3}
        aria-invalid={invalid || undefined}
        onChange={(event) => {
          fitHeight(event.currentTarget, maxHeight);
          onChange?.(event);
        }}
        style={{ maxHeight }}
        className={cn(
          "w-full resize-none rounded-lg border border-zinc-300/70 bg-white px-3 py-2 text-sm shadow-sm outline-none transition-shadow placeholder:text-zinc-400 focus:ring-4 focus:ring-primary/20 dark:border-zinc-700/70 dark:bg-zinc-900",
          invalid ? "caret-alert ring-1 ring-alert focus:ring-alert/25" : "caret-primary",
          className,
        )}
        {...props}
      />
      <FieldError error={error} />
    </div>
  );
}

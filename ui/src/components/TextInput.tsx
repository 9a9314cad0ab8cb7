import type { ComponentProps, ReactNode } from "react";
import { cn } from "@/lib/cn";
import { FieldError } from "./FieldError";

type TextInputProps = ComponentProps<"input"> & {
  error?: string | null;
  leftSlot?: ReactNode;
  rightSlot?: ReactNode;
};

export function TextInput({ error, leftSlot, rightSlot, type = "text", id, name, className, ...props }: TextInputProps) {
  const invalid = Boolean(error);
  return (
    <div data-slot="text-input" className="flex flex-col">
      <div
        data-slot="text-input-frame"
        data-invalid={invalid || undefined}
        className={cn(
          "flex h-10 items-center gap-2 rounded-lg border border-zinc-300/70 bg-white px-3 shadow-sm transition-shadow focus-within:ring-4 focus-within:ring-primary/20 dark:border-zinc-700/70 dark:bg-zinc-900",
          invalid && "ring-1 ring-alert focus-within:ring-alert/25",
          className,
        )}
      >
        {leftSlot}
        <input
          id={id ?? name}
          name={name}
          type={type}
          spellCheck={false}
          autoCorrect="off"
          aria-invalid={invalid || undefined}
          className={cn(
            "h-full min-w-0 flex-1 bg-transparent text-sm outline-none placeholder:text-zinc-400",
            invalid ? "caret-alert" : "caret-primary",
          )}
          {...props}
        />
        {rightSlot}
      </div>
      <FieldError error={error} />
    </div>
  );
}

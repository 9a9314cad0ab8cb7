import type { ComponentProps } from "react";
import { cn } from "@/lib/cn";
import { KeyCap } from "./KeyCap";

type ShortcutHintProps = ComponentProps<"div"> & { label?: string; keys: string[] };

function ShortcutHintRoot({ label, keys, className, ...props }: ShortcutHintProps) {
  return (
    <div data-slot="shortcut-hint" className={cn("flex items-center gap-1", className)} {...props}>
      {label ? <span data-slot="shortcut-hint-label">{label}</span> : null}
      {keys.map((key, index) => (
        <KeyCap key={`${key}-${index}`}>{key}</KeyCap>
      ))}
    </div>
  );
}

function ShortcutHintSeparator({ className, ...props }: ComponentProps<"div">) {
  return (
    <div
      data-slot="shortcut-hint-separator"
      role="separator"
      aria-orientation="vertical"
      className={cn("h-3 w-px bg-pink-500/40", className)}
      {...props}
    />
  );
}

export const ShortcutHint = Object.assign(ShortcutHintRoot, { Separator: ShortcutHintSeparator });

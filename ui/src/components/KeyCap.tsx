import type { ComponentProps } from "react";
import { cn } from "@/lib/cn";

export function KeyCap({ className, ...props }: ComponentProps<"kbd">) {
  return (
    <kbd
      data-slot="key-cap"
      className={cn(
        "inline-flex h-5 max-h-5 min-w-5 items-center justify-center rounded border border-pink-500/40 bg-zinc-950 px-1 font-sans text-[11px] leading-none text-pink-400",
        className,
      )}
      {...props}
    />
  );
}

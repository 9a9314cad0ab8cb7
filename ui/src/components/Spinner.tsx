import type { ComponentProps } from "react";
import { cn } from "@/lib/cn";

type SpinnerProps = ComponentProps<"span"> & { centerDot?: boolean };

// The arc turns in eight steps a second rather than at every frame: the engine paints
// on the CPU, and a smooth turn repainted the window 60 times a second, which a
// keystroke's frame then had to wait behind (a list with 1,000 entries shows several).
export function Spinner({ centerDot = false, className, ...props }: SpinnerProps) {
  return (
    <span data-slot="spinner" className={cn("relative inline-block size-6", className)} {...props}>
      <span className="absolute inset-0 rounded-full border-2 border-current opacity-50" />
      <span className="absolute inset-0 animate-spin rounded-full border-2 border-transparent border-t-current [animation-duration:1s] [animation-timing-function:steps(8)]" />
      {centerDot ? (
        <span data-slot="spinner-dot" className="absolute top-1/2 left-1/2 size-2 -translate-1/2 rounded-full bg-current" />
      ) : null}
    </span>
  );
}

import type { ComponentProps } from "react";
import { cn } from "@/lib/cn";

// The chip that shows where the palette is; the code search uses it for its scope.
export function Chip({ className, ...props }: ComponentProps<"span">) {
  return (
    <span
      data-slot="chip"
      className={cn(
        "inline-flex shrink-0 items-center gap-0.5 rounded-md border border-pink-500/50 bg-zinc-950 px-1.5 py-0.5 text-xs whitespace-nowrap text-pink-400",
        className,
      )}
      {...props}
    />
  );
}

export function Breadcrumb({ path }: { path: string }) {
  return (
    <Chip data-slot="breadcrumb" aria-label={`Location ~/${path}`}>
      <span>~</span>
      <span>/</span>
      <span>{path}</span>
    </Chip>
  );
}

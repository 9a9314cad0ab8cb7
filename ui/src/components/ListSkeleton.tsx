import type { ComponentProps } from "react";
import { cn } from "@/lib/cn";

type ListSkeletonProps = ComponentProps<"div"> & { rows?: number; hideRight?: boolean };

function Bar({ className }: { className?: string }) {
  return <div className={cn("animate-pulse-slow rounded-md bg-zinc-200 dark:bg-zinc-800", className)} />;
}

export function ListSkeleton({ rows = 7, hideRight = false, className, ...props }: ListSkeletonProps) {
  return (
    <div data-slot="list-skeleton" aria-busy="true" className={cn("flex flex-col gap-2", className)} {...props}>
      <Bar className="mt-1 h-4 w-1/3" />
      {Array.from({ length: rows }, (_, index) => (
        <div key={index} data-slot="list-skeleton-row" className="flex min-h-12 items-center gap-2 px-2">
          <Bar className="size-9 shrink-0" />
          <div className="flex flex-1 flex-col gap-1.5">
            <Bar className="h-4 w-3/4" />
            <Bar className="h-4 w-1/3" />
          </div>
          {hideRight ? null : <Bar className="h-8 w-24 shrink-0" />}
        </div>
      ))}
    </div>
  );
}

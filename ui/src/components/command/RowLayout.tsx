import type { ComponentProps } from "react";
import { cn } from "@/lib/cn";

export function RowLayout({ className, ...props }: ComponentProps<"div">) {
  return (
    <div
      data-slot="row-layout"
      className={cn("grid w-full grid-cols-[36px_minmax(0,1fr)_auto] items-center gap-2", className)}
      {...props}
    />
  );
}

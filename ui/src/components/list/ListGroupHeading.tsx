import type { ComponentProps } from "react";
import { cn } from "@/lib/cn";

// A group's heading; the group itself carries the name for assistive technology.
export function ListGroupHeading({ className, ...props }: ComponentProps<"div">) {
  return (
    <div
      data-slot="list-group-heading"
      aria-hidden="true"
      className={cn("px-2 py-1.5 text-xs font-medium text-zinc-500", className)}
      {...props}
    />
  );
}

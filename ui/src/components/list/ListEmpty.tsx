import type { ComponentProps } from "react";
import { cn } from "@/lib/cn";

export function ListEmpty({ className, ...props }: ComponentProps<"div">) {
  return (
    <div
      data-slot="list-empty"
      role="presentation"
      className={cn("flex h-12 items-center justify-center gap-2 text-sm", className)}
      {...props}
    />
  );
}

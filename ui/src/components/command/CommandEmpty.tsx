import { Command } from "cmdk";
import type { ComponentProps } from "react";
import { cn } from "@/lib/cn";

export function CommandEmpty({ className, ...props }: ComponentProps<typeof Command.Empty>) {
  return (
    <Command.Empty
      data-slot="command-empty"
      className={cn("flex h-12 items-center justify-center gap-2 text-sm", className)}
      {...props}
    />
  );
}

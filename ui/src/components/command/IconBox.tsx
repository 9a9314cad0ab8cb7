import type { ComponentProps } from "react";
import { cn } from "@/lib/cn";

export function IconBox({ className, ...props }: ComponentProps<"div">) {
  return (
    <div
      data-slot="icon-box"
      className={cn(
        "flex size-9 items-center justify-center rounded-lg bg-zinc-950 text-zinc-100 shadow-[inset_0_1px_0_rgb(255_255_255/0.08)]",
        className,
      )}
      {...props}
    />
  );
}

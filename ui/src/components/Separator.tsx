import type { ComponentProps } from "react";
import { cn } from "@/lib/cn";

export function Separator({ className, ...props }: ComponentProps<"div">) {
  return <div data-slot="separator" role="separator" className={cn("h-px w-full bg-pink-500/10", className)} {...props} />;
}

import type { ComponentProps } from "react";
import { cn } from "@/lib/cn";

export function FieldGroup({ className, ...props }: ComponentProps<"div">) {
  return <div data-slot="field-group" className={cn("flex flex-col gap-2.5", className)} {...props} />;
}

import type { ComponentProps, ReactNode } from "react";
import { cn } from "@/lib/cn";

type FieldLabelProps = ComponentProps<"label"> & { rightSlot?: ReactNode };

export function FieldLabel({ rightSlot, children, className, ...props }: FieldLabelProps) {
  return (
    <div data-slot="field-label" className="flex items-center">
      <label className={cn("text-sm font-medium", className)} {...props}>
        {children}
      </label>
      {rightSlot ? <span className="ml-auto text-xs font-light">{rightSlot}</span> : null}
    </div>
  );
}

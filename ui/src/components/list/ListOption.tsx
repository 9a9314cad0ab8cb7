import type { ComponentProps } from "react";
import { cn } from "@/lib/cn";

type ListOptionProps = ComponentProps<"div"> & { selected: boolean; onSelect?: () => void };

// An option of a list box. It ignores the pointer: a transparent layer above
// it takes clicks and runs the select handler, so hovering never moves the
// selection.
export function ListOption({ selected, onSelect, children, className, ...props }: ListOptionProps) {
  return (
    <div
      data-slot="list-option"
      role="option"
      aria-selected={selected}
      data-selected={selected}
      className={cn(
        "pointer-events-none relative flex min-h-12 items-center rounded-lg px-2 py-1.5 text-sm outline-none data-[selected=true]:bg-linear-to-r data-[selected=true]:from-purple-600/90 data-[selected=true]:via-purple-600/60 data-[selected=true]:to-pink-500/20 data-[selected=true]:text-white",
        className,
      )}
      {...props}
    >
      {children}
      <span
        data-slot="list-option-click-layer"
        aria-hidden="true"
        className="pointer-events-auto absolute inset-0 cursor-pointer"
        onClick={(event) => {
          event.stopPropagation();
          onSelect?.();
        }}
      />
    </div>
  );
}

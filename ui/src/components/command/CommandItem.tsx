import { Command } from "cmdk";
import type { ComponentProps } from "react";
import { cn } from "@/lib/cn";

type CommandItemProps = ComponentProps<typeof Command.Item>;

// The item ignores the pointer: a transparent layer above it takes clicks and
// runs the select handler, so hovering never moves the selection.
export function CommandItem({ value, onSelect, children, className, ...props }: CommandItemProps) {
  return (
    <Command.Item
      data-slot="command-item"
      value={value}
      onSelect={onSelect}
      className={cn(
        "pointer-events-none relative flex min-h-12 [contain-intrinsic-size:auto_48px] [content-visibility:auto] items-center rounded-lg px-2 py-1.5 text-sm outline-none data-[selected=true]:bg-linear-to-r data-[selected=true]:from-purple-600/90 data-[selected=true]:via-purple-600/60 data-[selected=true]:to-pink-500/20 data-[selected=true]:text-white",
        className,
      )}
      {...props}
    >
      {children}
      <span
        data-slot="command-item-click-layer"
        aria-hidden="true"
        className="pointer-events-auto absolute inset-0 cursor-pointer"
        onPointerMove={(event) => event.stopPropagation()}
        onClick={(event) => {
          event.stopPropagation();
          if (value !== undefined) onSelect?.(value);
        }}
      />
    </Command.Item>
  );
}

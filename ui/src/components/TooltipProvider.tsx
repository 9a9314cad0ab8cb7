import * as TooltipPrimitive from "@radix-ui/react-tooltip";
import type { ReactNode } from "react";

// Tooltips open after the pointer rests 600 ms and close as soon as it leaves.
export function TooltipProvider({ children }: { children: ReactNode }) {
  return (
    <TooltipPrimitive.Provider delayDuration={600} skipDelayDuration={0} disableHoverableContent>
      {children}
    </TooltipPrimitive.Provider>
  );
}

import type { ReactNode } from "react";
import { MotionProvider } from "@/components/MotionProvider";
import { TooltipProvider } from "@/components/TooltipProvider";

// What only the views of their own windows (setup, settings) use: the
// animation library and the tooltips.
export function OwnWindowProviders({ children }: { children: ReactNode }) {
  return (
    <MotionProvider>
      <TooltipProvider>{children}</TooltipProvider>
    </MotionProvider>
  );
}

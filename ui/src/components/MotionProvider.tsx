import { domAnimation, LazyMotion } from "motion/react";
import type { ReactNode } from "react";

// Only the DOM animations the page uses are bundled; components animate
// through `motion/react-m`.
export function MotionProvider({ children }: { children: ReactNode }) {
  return (
    <LazyMotion features={domAnimation} strict>
      {children}
    </LazyMotion>
  );
}

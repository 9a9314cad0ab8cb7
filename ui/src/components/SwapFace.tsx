import { AnimatePresence } from "motion/react";
import * as motion from "motion/react-m";
import type { ReactNode } from "react";

const spring = { type: "spring", duration: 0.3, bounce: 0 } as const;

// Shows one face of a button at a time: a new face slides in from above while
// the old one leaves downward. `face` names the face shown.
export function SwapFace({ face, children }: { face: string; children: ReactNode }) {
  return (
    <AnimatePresence mode="popLayout" initial={false}>
      <motion.span
        key={face}
        data-slot="swap-face"
        data-face={face}
        className="inline-flex items-center justify-center gap-2"
        initial={{ y: -25, opacity: 0 }}
        animate={{ y: 0, opacity: 1 }}
        exit={{ y: 25, opacity: 0 }}
        transition={spring}
      >
        {children}
      </motion.span>
    </AnimatePresence>
  );
}

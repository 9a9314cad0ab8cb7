import { AlertIcon } from "@primer/octicons-react";
import { AnimatePresence } from "motion/react";
import * as motion from "motion/react-m";
import { cn } from "@/lib/cn";
import { capitalizeFirst } from "@/lib/text";

// Grows open under its field; an empty text takes no space.
export function FieldError({ error, className }: { error?: string | null; className?: string }) {
  return (
    <AnimatePresence initial={false}>
      {error ? (
        <motion.div
          key="field-error"
          data-slot="field-error"
          role="alert"
          className={cn("overflow-hidden", className)}
          initial={{ height: 0, marginTop: 0, opacity: 0 }}
          animate={{ height: "auto", marginTop: 8, opacity: 1 }}
          exit={{ height: 0, marginTop: 0, opacity: 0 }}
          transition={{ duration: 0.15 }}
        >
          <p className="flex items-center gap-1.5 text-sm text-alert">
            <AlertIcon size={16} className="shrink-0" />
            <span>{capitalizeFirst(error)}</span>
          </p>
        </motion.div>
      ) : null}
    </AnimatePresence>
  );
}

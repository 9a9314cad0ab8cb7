import * as DialogPrimitive from "@radix-ui/react-dialog";
import { XIcon } from "@primer/octicons-react";
import { AnimatePresence } from "motion/react";
import * as motion from "motion/react-m";
import { useState, type ReactNode } from "react";
import { cn } from "@/lib/cn";

export interface DialogProps {
  title: ReactNode;
  description?: ReactNode;
  children?: ReactNode;
  trigger?: ReactNode;
  footer?: ReactNode;
  wide?: boolean;
  closeButton?: boolean;
  open?: boolean;
  onOpenChange?: (open: boolean) => void;
  modal?: boolean;
  // Where the focus goes when the dialog closes (by default, back to its trigger).
  onCloseAutoFocus?: (event: Event) => void;
  className?: string;
}

const fade = { duration: 0.15 };

export function Dialog({
  title,
  description,
  children,
  trigger,
  footer,
  wide = false,
  closeButton = false,
  open: openProp,
  onOpenChange,
  modal = true,
  onCloseAutoFocus,
  className,
}: DialogProps) {
  const [openState, setOpenState] = useState(false);
  const open = openProp ?? openState;
  const setOpen = (next: boolean) => {
    setOpenState(next);
    onOpenChange?.(next);
  };

  return (
    <DialogPrimitive.Root open={open} onOpenChange={setOpen} modal={modal}>
      {trigger ? <DialogPrimitive.Trigger asChild>{trigger}</DialogPrimitive.Trigger> : null}
      <AnimatePresence>
        {open ? (
          <DialogPrimitive.Portal forceMount>
            <DialogPrimitive.Overlay asChild forceMount>
              <motion.div
                data-slot="dialog-overlay"
                className="fixed inset-0 z-50 bg-black/10 backdrop-blur-[4px]"
                initial={{ opacity: 0 }}
                animate={{ opacity: 1 }}
                exit={{ opacity: 0 }}
                transition={fade}
              />
            </DialogPrimitive.Overlay>
            <DialogPrimitive.Content
              asChild
              forceMount
              onCloseAutoFocus={onCloseAutoFocus}
              // Without a description the panel is described by nothing.
              {...(description ? {} : { "aria-describedby": undefined })}
            >
              <motion.div
                data-slot="dialog-content"
                className={cn(
                  "fixed top-[calc(50%-32px)] left-1/2 z-50 flex max-h-[calc(100%-48px)] w-96 max-w-[calc(100%-48px)] -translate-x-1/2 -translate-y-1/2 flex-col gap-4 overflow-y-auto rounded-xl bg-zinc-50 p-6 shadow-xl outline outline-pink-500/15 dark:bg-zinc-900",
                  wide && "w-[512px]",
                  className,
                )}
                initial={{ opacity: 0, scale: 0.9 }}
                animate={{ opacity: 1, scale: 1 }}
                exit={{ opacity: 0, scale: 0.9 }}
                transition={fade}
              >
                <div data-slot="dialog-header" className="flex items-start justify-between gap-4">
                  <DialogPrimitive.Title className="text-lg font-medium">{title}</DialogPrimitive.Title>
                  {closeButton ? (
                    <DialogPrimitive.Close
                      data-slot="dialog-close"
                      aria-label="Close"
                      className="inline-flex size-8 shrink-0 cursor-pointer items-center justify-center rounded-md text-zinc-500 hover:bg-zinc-200 hover:text-zinc-900 dark:hover:bg-zinc-800 dark:hover:text-zinc-100"
                    >
                      <XIcon size={16} />
                    </DialogPrimitive.Close>
                  ) : null}
                </div>
                {description ? (
                  <DialogPrimitive.Description data-slot="dialog-description" className="text-sm text-zinc-500">
                    {description}
                  </DialogPrimitive.Description>
                ) : null}
                {children}
                {footer}
              </motion.div>
            </DialogPrimitive.Content>
          </DialogPrimitive.Portal>
        ) : null}
      </AnimatePresence>
    </DialogPrimitive.Root>
  );
}

export const DialogClose = DialogPrimitive.Close;

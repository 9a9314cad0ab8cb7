import * as DialogPrimitive from "@radix-ui/react-dialog";
import { XIcon } from "@primer/octicons-react";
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
      {/* The overlay fades and the panel fades and grows in, and back out on closing: the
          closed state's animation keeps them in the document until it ends. */}
      <DialogPrimitive.Portal>
        <DialogPrimitive.Overlay
          data-slot="dialog-overlay"
          className="fixed inset-0 z-50 bg-black/10 backdrop-blur-[4px] data-[state=closed]:animate-fade-out data-[state=open]:animate-fade-in"
        />
        <DialogPrimitive.Content
          data-slot="dialog-content"
          onCloseAutoFocus={onCloseAutoFocus}
          // Without a description the panel is described by nothing.
          {...(description ? {} : { "aria-describedby": undefined })}
          className={cn(
            "fixed top-[calc(50%-32px)] left-1/2 z-50 flex max-h-[calc(100%-48px)] w-96 max-w-[calc(100%-48px)] -translate-x-1/2 -translate-y-1/2 flex-col gap-4 overflow-y-auto rounded-xl bg-zinc-50 p-6 shadow-xl outline outline-pink-500/15 data-[state=closed]:animate-pop-out data-[state=open]:animate-pop-in dark:bg-zinc-900",
            wide && "w-[512px]",
            className,
          )}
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
        </DialogPrimitive.Content>
      </DialogPrimitive.Portal>
    </DialogPrimitive.Root>
  );
}

export const DialogClose = DialogPrimitive.Close;

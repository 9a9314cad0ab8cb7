import type { ReactElement, ReactNode } from "react";
import { Button } from "./Button";
import { Dialog, DialogClose } from "./Dialog";

export function ConfirmDialog({
  trigger,
  title,
  description,
  action,
}: {
  trigger: ReactNode;
  title: ReactNode;
  description?: ReactNode;
  // The action button; pressing it runs its own handler and closes the dialog.
  action: ReactElement;
}) {
  return (
    <Dialog
      trigger={trigger}
      title={title}
      description={description}
      footer={
        <div data-slot="confirm-dialog-footer" className="flex justify-end gap-4">
          <DialogClose asChild>
            <Button variant="secondary">Cancel</Button>
          </DialogClose>
          <DialogClose asChild>{action}</DialogClose>
        </div>
      }
    />
  );
}

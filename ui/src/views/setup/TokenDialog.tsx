import { Dialog } from "@/components/Dialog";
import { TokenForm } from "./TokenForm";

// The "Configure via PAT" dialog: cancel closes it, a success closes it and
// tells the caller.
export function TokenDialog({
  open,
  onOpenChange,
  onAuthSuccess,
}: {
  open: boolean;
  onOpenChange: (open: boolean) => void;
  onAuthSuccess: () => void;
}) {
  return (
    <Dialog title="Configure via PAT" open={open} onOpenChange={onOpenChange}>
      <TokenForm
        onCancel={() => onOpenChange(false)}
        onAuthSuccess={() => {
          onOpenChange(false);
          onAuthSuccess();
        }}
      />
    </Dialog>
  );
}

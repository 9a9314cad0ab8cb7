import { Dialog } from "@/components/Dialog";
import { StatusLegend } from "./rows/StatusLegend";

export function HelpDialog({ open, onOpenChange }: { open: boolean; onOpenChange: (open: boolean) => void }) {
  return (
    <Dialog
      title="Status Legend"
      wide
      closeButton
      open={open}
      onOpenChange={onOpenChange}
      onCloseAutoFocus={(event) => {
        // Typing goes on in the search input.
        event.preventDefault();
        document.querySelector<HTMLInputElement>('[data-slot="search-input"]')?.focus();
      }}
    >
      <StatusLegend />
    </Dialog>
  );
}

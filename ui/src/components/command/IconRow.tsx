import type { ReactNode } from "react";
import { IconBox } from "./IconBox";
import { RowLayout } from "./RowLayout";

export function IconRow({ icon, label, className }: { icon: ReactNode; label: ReactNode; className?: string }) {
  return (
    <RowLayout data-slot="icon-row" className={className}>
      <IconBox>{icon}</IconBox>
      <div className="truncate">{label}</div>
      <span />
    </RowLayout>
  );
}

import type { ComponentProps, ReactNode } from "react";
import { cn } from "@/lib/cn";

type SettingsSectionProps = Omit<ComponentProps<"section">, "title"> & { icon?: ReactNode; title: ReactNode };

export function SettingsSection({ icon, title, children, className, ...props }: SettingsSectionProps) {
  return (
    <section data-slot="settings-section" className={cn("flex flex-col", className)} {...props}>
      <h4 className="mb-4 flex items-center gap-2 border-b border-pink-500/15 pb-2 text-xl font-semibold text-zinc-500 [&_svg]:size-4">
        {icon}
        {title}
      </h4>
      {children}
    </section>
  );
}

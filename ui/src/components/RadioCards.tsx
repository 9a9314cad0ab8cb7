import * as RadioGroup from "@radix-ui/react-radio-group";
import type { ReactNode } from "react";

export interface RadioCardOption {
  icon: ReactNode;
  label: string;
  value: string;
}

export function RadioCards({
  legend,
  options,
  value,
  onValueChange,
  className,
}: {
  legend: string;
  options: RadioCardOption[];
  value: string;
  onValueChange: (value: string) => void;
  className?: string;
}) {
  return (
    <fieldset data-slot="radio-cards" className={className}>
      <legend className="sr-only">{legend}</legend>
      <RadioGroup.Root value={value} onValueChange={onValueChange} aria-label={legend} className="grid grid-cols-3 gap-4">
        {options.map((option) => (
          <RadioGroup.Item
            key={option.value}
            value={option.value}
            data-slot="radio-card"
            className="flex cursor-pointer flex-col items-center gap-2 rounded-lg border-2 border-zinc-200 p-4 text-sm capitalize outline-none focus-visible:ring-2 focus-visible:ring-ring/60 data-[state=checked]:border-primary data-[state=checked]:bg-primary/5 dark:border-zinc-800"
          >
            {option.icon}
            <span>{option.label}</span>
          </RadioGroup.Item>
        ))}
      </RadioGroup.Root>
    </fieldset>
  );
}

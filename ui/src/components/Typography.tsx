import type { ComponentProps } from "react";
import { cn } from "@/lib/cn";

export function H1({ className, ...props }: ComponentProps<"h1">) {
  return <h1 data-slot="h1" className={cn("text-4xl font-extrabold tracking-tight", className)} {...props} />;
}

export function H3({ className, ...props }: ComponentProps<"h3">) {
  return <h3 data-slot="h3" className={cn("text-2xl font-semibold", className)} {...props} />;
}

export function H4({ className, ...props }: ComponentProps<"h4">) {
  return <h4 data-slot="h4" className={cn("text-xl font-semibold", className)} {...props} />;
}

export function P({ className, ...props }: ComponentProps<"p">) {
  return <p data-slot="p" className={cn("leading-7", className)} {...props} />;
}

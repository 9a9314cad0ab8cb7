import { cva } from "class-variance-authority";
import { cn } from "@/lib/cn";

// "CHANGES_REQUESTED" reads "Changes Requested": lower case, the first
// underscore becomes a space, every word capitalized.
export function reviewDecisionText(value: string): string {
  return value
    .toLowerCase()
    .replace("_", " ")
    .replace(/(^|\s)(\S)/g, (_, space: string, letter: string) => space + letter.toUpperCase());
}

const badge = cva("shrink-0 rounded-md border bg-zinc-950 px-1.5 py-0.5 text-xs whitespace-nowrap", {
  variants: {
    decision: {
      APPROVED: "border-success text-success",
      REVIEW_REQUIRED: "border-info text-info",
      CHANGES_REQUESTED: "border-warning text-warning",
      other: "border-zinc-700 text-zinc-200",
    },
  },
});

const KNOWN = new Set(["APPROVED", "REVIEW_REQUIRED", "CHANGES_REQUESTED"]);

export function ReviewDecisionBadge({ value, className }: { value: string | null | undefined; className?: string }) {
  if (!value) return null;
  const decision = (KNOWN.has(value) ? value : "other") as "APPROVED" | "REVIEW_REQUIRED" | "CHANGES_REQUESTED" | "other";
  return (
    <span data-slot="review-decision-badge" data-decision={value} className={cn(badge({ decision }), className)}>
      {reviewDecisionText(value)}
    </span>
  );
}

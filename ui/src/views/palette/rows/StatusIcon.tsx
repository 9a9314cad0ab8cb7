import { GitPullRequestDraftIcon, GitPullRequestIcon, StopIcon } from "@primer/octicons-react";
import { Spinner } from "@/components/Spinner";
import { cn } from "@/lib/cn";
import { STATUS_LABELS, type PullRequestStatus } from "./pullRequestStatus";

// One status drawn as its icon and colour; `label` overrides the default
// description read by assistive technology.
export function StatusIcon({ status, label, className }: { status: PullRequestStatus; label?: string; className?: string }) {
  const name = label ?? STATUS_LABELS[status];
  const common = { "aria-label": name, role: "img", "data-status": status } as const;
  switch (status) {
    case "Building":
      return <Spinner centerDot {...common} className={cn("size-5 text-yellow-400", className)} />;
    case "Draft":
      return <GitPullRequestDraftIcon size={18} {...common} className={cn("text-current", className)} />;
    case "Failed":
      return <GitPullRequestIcon size={18} {...common} className={cn("text-alert", className)} />;
    case "ChangesRequested":
      return <GitPullRequestIcon size={18} {...common} className={cn("text-warning", className)} />;
    case "Conflict":
      return <StopIcon size={18} {...common} className={cn("text-warning", className)} />;
    case "Ready":
      return <GitPullRequestIcon size={18} {...common} className={cn("text-success", className)} />;
    case "Merged":
      return <GitPullRequestIcon size={18} {...common} className={cn("text-purple-500", className)} />;
  }
}

import { IconBox } from "@/components/command/IconBox";
import type { PullRequest } from "@/lib/types";
import { pullRequestStatus } from "./pullRequestStatus";
import { StatusIcon } from "./StatusIcon";

export function PullRequestStatusIcon({ pullRequest, className }: { pullRequest: PullRequest; className?: string }) {
  const status = pullRequestStatus(pullRequest);
  return (
    <IconBox data-slot="pull-request-status" className={className}>
      {status ? <StatusIcon status={status} /> : null}
    </IconBox>
  );
}

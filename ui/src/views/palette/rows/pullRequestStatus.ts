import type { PullRequest } from "@/lib/types";

export type PullRequestStatus =
  | "Building"
  | "Draft"
  | "Failed"
  | "ChangesRequested"
  | "Conflict"
  | "Ready"
  | "Merged";

type StatusFields = Pick<
  PullRequest,
  "isDraft" | "isInMergeQueue" | "state" | "mergeable" | "reviewDecision" | "statusCheckRollup"
>;

// The first rule that holds wins; a pull request may have no status at all.
export function pullRequestStatus(pr: StatusFields): PullRequestStatus | null {
  const checks = pr.statusCheckRollup?.state;
  if (pr.isDraft) return "Draft";
  if (pr.isInMergeQueue || checks === "PENDING") return "Building";
  if (pr.state === "MERGED") return "Merged";
  if (checks === "ERROR" || checks === "FAILURE") return "Failed";
  if (pr.mergeable === "CONFLICTING") return "Conflict";
  if (pr.reviewDecision === "CHANGES_REQUESTED") return "ChangesRequested";
  if (pr.mergeable === "MERGEABLE") return "Ready";
  return null;
}

export const STATUS_LABELS: Record<PullRequestStatus, string> = {
  Building: "Pull request building",
  Draft: "Pull request in draft",
  Failed: "Pull request failed",
  ChangesRequested: "Pull request changes requested",
  Conflict: "Pull request has merge conflicts",
  Ready: "Pull request is ready for review",
  Merged: "Pull request has been merged",
};

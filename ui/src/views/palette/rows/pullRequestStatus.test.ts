import { describe, expect, it } from "vitest";
import { pullRequest } from "@/dev/fixtures";
import type { PullRequest } from "@/lib/types";
import { pullRequestStatus } from "./pullRequestStatus";

const repo = { owner: "fernhill-labs", name: "atlas-router" };
const rollup = (state: string) => ({ state, commit: null });

// An open, mergeable pull request with passing checks, then one change per case.
function pr(overrides: Partial<PullRequest>) {
  return pullRequest(repo, 1, "Case", { reviewDecision: null, ...overrides });
}

describe("pullRequestStatus", () => {
  it.each([
    ["draft with failed checks", { isDraft: true, statusCheckRollup: rollup("FAILURE") }, "Draft"],
    ["draft in the merge queue", { isDraft: true, isInMergeQueue: true }, "Draft"],
    ["merge queue with conflicts", { isInMergeQueue: true, mergeable: "CONFLICTING" }, "Building"],
    ["pending checks beat a merged state", { state: "MERGED", statusCheckRollup: rollup("PENDING") }, "Building"],
    ["merged with failed checks", { state: "MERGED", statusCheckRollup: rollup("FAILURE") }, "Merged"],
    ["errored checks with conflicts", { statusCheckRollup: rollup("ERROR"), mergeable: "CONFLICTING" }, "Failed"],
    ["conflicts with changes requested", { mergeable: "CONFLICTING", reviewDecision: "CHANGES_REQUESTED" }, "Conflict"],
    ["changes requested while mergeable", { reviewDecision: "CHANGES_REQUESTED" }, "ChangesRequested"],
    ["mergeable with passing checks", {}, "Ready"],
    ["mergeable without a rollup", { statusCheckRollup: null }, "Ready"],
    ["unknown mergeability", { mergeable: "UNKNOWN" }, null],
    ["unknown mergeability without a rollup", { mergeable: "UNKNOWN", statusCheckRollup: null }, null],
    ["a mergeable value we do not know", { mergeable: "BLOCKED_SOMEHOW" }, null],
    ["expected checks are no state of their own", { statusCheckRollup: rollup("EXPECTED") }, "Ready"],
  ] as const)("%s", (_, overrides, expected) => {
    expect(pullRequestStatus(pr(overrides as Partial<PullRequest>))).toBe(expected);
  });
});

import { GitBranchIcon } from "@primer/octicons-react";
import { RowLayout } from "@/components/command/RowLayout";
import { avatarAt } from "@/lib/github";
import type { PullRequest } from "@/lib/types";
import { PullRequestStatusIcon } from "./PullRequestStatusIcon";
import { ReviewDecisionBadge } from "./ReviewDecisionBadge";

export function PullRequestRow({ pullRequest, hideAvatar = false }: { pullRequest: PullRequest; hideAvatar?: boolean }) {
  const { repository, author } = pullRequest;
  return (
    <RowLayout data-slot="pull-request-row">
      <PullRequestStatusIcon pullRequest={pullRequest} />
      <div className="flex min-w-0 flex-col">
        <span className="truncate font-medium">{pullRequest.title}</span>
        <span className="flex min-w-0 items-center gap-1 text-xs text-zinc-500 in-data-[selected=true]:text-white">
          <span className="truncate">
            {repository.owner.login}/{repository.name}
          </span>
          <GitBranchIcon size={12} className="ml-1 shrink-0" />
          <span className="truncate">{pullRequest.baseRefName}</span>
        </span>
      </div>
      <div className="flex items-center gap-2">
        <ReviewDecisionBadge value={pullRequest.reviewDecision} />
        {/* Keyed by its picture: a row that another entry takes over never shows the old one while the new one loads. */}
        {!hideAvatar && author ? (
          <img key={author.avatarUrl} src={avatarAt(author.avatarUrl, 24)} alt={author.login} className="size-6 shrink-0 rounded-full" loading="lazy" />
        ) : null}
      </div>
    </RowLayout>
  );
}

import { GitPullRequestIcon, IssueOpenedIcon, StarFillIcon } from "@primer/octicons-react";
import { RowLayout } from "@/components/command/RowLayout";
import type { Repository } from "@/lib/types";
import { RepositoryAvatar } from "./RepositoryAvatar";

export function RepositoryRow({ repository, hideOwner = false }: { repository: Repository; hideOwner?: boolean }) {
  const owner = repository.owner;
  return (
    <RowLayout data-slot="repository-row">
      <RepositoryAvatar
        avatarUrl={owner?.avatarUrl}
        isPrivate={repository.isPrivate}
        isInOrganization={repository.isInOrganization}
      />
      <div className="flex min-w-0 flex-col">
        <span className="truncate font-medium">{hideOwner ? repository.name : `${owner?.login}/${repository.name}`}</span>
        <span className="flex items-center gap-2 text-xs">
          <span className="flex items-center" title="Stars">
            <StarFillIcon size={12} className="mr-1 text-amber-400" />
            {repository.stargazerCount ?? 0}
          </span>
          <span className="flex items-center" title="Open pull requests">
            <GitPullRequestIcon size={12} className="mr-1" />
            {repository.pullRequests?.totalCount ?? 0}
          </span>
          <span className="flex items-center" title="Open issues">
            <IssueOpenedIcon size={12} className="mr-1 text-amber-400" />
            {repository.issues?.totalCount ?? 0}
          </span>
        </span>
      </div>
      <span />
    </RowLayout>
  );
}

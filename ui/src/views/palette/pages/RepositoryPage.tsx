import {
  BookIcon,
  CommentDiscussionIcon,
  GitPullRequestIcon,
  IssueOpenedIcon,
  PlayIcon,
  ProjectIcon,
  TagIcon,
  WorkflowIcon,
} from "@primer/octicons-react";
import { useSuspenseQuery } from "@tanstack/react-query";
import { useMemo, type ReactNode } from "react";
import { IconRow } from "@/components/command/IconRow";
import { RowLayout } from "@/components/command/RowLayout";
import { repositoryQuery } from "@/queries/paletteQueries";
import type { PaletteEntry, PaletteGroup } from "../filterGroups";
import { openUrl } from "../openUrl";
import { PaletteGroups } from "../PaletteGroups";
import { RepositoryAvatar } from "../rows/RepositoryAvatar";

function Label({ text, count }: { text: string; count?: number }) {
  return (
    <span>
      {text}
      {count !== undefined ? <span className="ml-1 text-xs text-zinc-500 in-data-[selected=true]:text-white/80">({count})</span> : null}
    </span>
  );
}

function section(value: string, icon: ReactNode, label: ReactNode, url?: string): PaletteEntry {
  return {
    value,
    onSelect: url ? () => void openUrl(url) : undefined,
    content: <IconRow icon={icon} label={label} />,
  };
}

export function RepositoryPage({ id }: { id: string }) {
  const { data } = useSuspenseQuery(repositoryQuery(id));

  const groups = useMemo<PaletteGroup[]>(() => {
    if (!data) return [];
    const { repository: r, workflows } = data;
    const entries: PaletteEntry[] = [
      {
        value: `${r.id}-home`,
        onSelect: () => void openUrl(r.url),
        content: (
          <RowLayout>
            <RepositoryAvatar avatarUrl={r.owner.avatarUrl} isPrivate={r.isPrivate} isInOrganization={r.isInOrganization} />
            <span className="truncate">
              {r.owner.login}/{r.name}
            </span>
            <span />
          </RowLayout>
        ),
      },
      section(
        `${r.id}-pull-requests`,
        <GitPullRequestIcon size={16} className="text-blue-500" />,
        <Label text="Pull Requests" count={r.pullRequests?.totalCount ?? 0} />,
        `${r.url}/pulls`,
      ),
    ];
    if (r.hasIssuesEnabled)
      entries.push(
        section(`${r.id}-issues`, <IssueOpenedIcon size={16} className="text-warning" />, <Label text="Issues" count={r.issues?.totalCount ?? 0} />, `${r.url}/issues`),
      );
    if (r.hasDiscussionsEnabled)
      entries.push(
        section(
          `${r.id}-discussions`,
          <CommentDiscussionIcon size={16} className="text-pink-500" />,
          <Label text="Discussions" count={r.discussions?.totalCount ?? 0} />,
          `${r.url}/discussions`,
        ),
      );
    if (r.hasProjectsEnabled)
      entries.push(section(`${r.id}-project`, <ProjectIcon size={16} className="text-teal-500" />, <Label text="Project" />, `${r.url}/projects`));
    if (r.hasWikiEnabled)
      entries.push(section(`${r.id}-wiki`, <BookIcon size={16} className="text-info" />, <Label text="Wiki" />, `${r.url}/wiki`));
    entries.push(section(`${r.id}-actions`, <PlayIcon size={16} className="text-success" />, <Label text="Actions" />, `${r.url}/actions`));
    if ((workflows?.total_count ?? 0) > 0)
      entries.push(section(`${r.id}-workflows`, <WorkflowIcon size={16} className="text-orange-500" />, <Label text="Workflows" />));
    entries.push(section(`${r.id}-releases`, <TagIcon size={16} className="text-violet-500" />, <Label text="Releases" />, `${r.url}/releases`));
    return [{ heading: "Pages", entries }];
  }, [data]);

  return <PaletteGroups groups={groups} />;
}

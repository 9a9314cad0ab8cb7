import { CommentDiscussionIcon, GitPullRequestIcon, IssueOpenedIcon } from "@primer/octicons-react";
import { useSuspenseQuery } from "@tanstack/react-query";
import { useMemo } from "react";
import { IconBox } from "@/components/command/IconBox";
import { IconRow } from "@/components/command/IconRow";
import { RowLayout } from "@/components/command/RowLayout";
import { GITHUB_WEB } from "@/lib/github";
import type { Organization, PullRequest, Repository } from "@/lib/types";
import { homepageQuery } from "@/queries/paletteQueries";
import { usePageState } from "@/state/pageState";
import type { PaletteGroup } from "../filterGroups";
import { openUrl } from "../openUrl";
import { PaletteGroups } from "../PaletteGroups";
import { organizationLabel, usePaletteStore, type PaletteState } from "../paletteStore";
import { OrganizationRow } from "../rows/OrganizationRow";
import { PullRequestRow } from "../rows/PullRequestRow";
import { RepositoryRow } from "../rows/RepositoryRow";
import { GithubLogo } from "./GithubLogo";

export interface HomeData {
  pullRequests: PullRequest[];
  repositories: Repository[];
}

// The home page's groups, in their given order, with the values and keywords
// that the typed text is matched against.
export function homeGroups(data: HomeData, organizationNodes: (Organization | null)[] | null | undefined, goTo: PaletteState["goTo"]) {
  const organizations = (organizationNodes ?? []).filter((org): org is Organization => org != null);
  const result: PaletteGroup[] = [
    {
      heading: "Reviews",
      entries: [
        {
          value: "page-review-requested",
          keywords: ["review", "request"],
          onSelect: () => goTo({ to: "pull-requests", params: { filter: "reviewRequested" } }, "Review Requested"),
          content: <IconRow icon={<GitPullRequestIcon size={16} className="text-blue-500" />} label="Review Requested" />,
        },
        {
          value: "page-mentioned",
          keywords: ["mention", "review", "request"],
          onSelect: () => goTo({ to: "pull-requests", params: { filter: "mentionned" } }, "Mentioned"),
          content: <IconRow icon={<CommentDiscussionIcon size={16} className="text-pink-500" />} label="Mentioned" />,
        },
      ],
    },
    {
      heading: "Pages",
      entries: [
        {
          value: "dashboard",
          keywords: ["dashboard", "home"],
          onSelect: () => void openUrl(GITHUB_WEB),
          content: (
            <RowLayout>
              <IconBox>
                <GithubLogo className="size-8" />
              </IconBox>
              <span>Dashboard</span>
              <span />
            </RowLayout>
          ),
        },
        {
          value: "issues",
          keywords: ["issues"],
          onSelect: () => void openUrl(`${GITHUB_WEB}/issues`),
          content: <IconRow icon={<IssueOpenedIcon size={16} className="text-warning" />} label="Issues" />,
        },
      ],
    },
    {
      heading: "Open Pull Requests",
      entries: data.pullRequests.map((pr) => ({
        value: pr.id,
        keywords: [pr.title, "pull request", "pr"],
        onSelect: () => void openUrl(pr.url),
        content: <PullRequestRow pullRequest={pr} hideAvatar />,
      })),
    },
  ];
  if (organizations.length > 0) {
    result.push({
      heading: "Organizations",
      entries: organizations.map((org) => {
        const text = organizationLabel(org);
        return {
          value: text,
          keywords: [text, "organizations"],
          onSelect: () => void openUrl(org.url),
          content: <OrganizationRow organization={org} />,
        };
      }),
    });
  }
  result.push({
    heading: "Repositories",
    entries: data.repositories.map((repo) => ({
      value: repo.id,
      keywords: [repo.name, "repository", repo.owner.login],
      onSelect: () => void openUrl(repo.url),
      content: <RepositoryRow repository={repo} />,
    })),
  });
  return result;
}

export function HomePage() {
  const { data } = useSuspenseQuery(homepageQuery());
  const organizationNodes = usePageState((state) => state.userProfile.organizations?.nodes);
  const goTo = usePaletteStore((state) => state.goTo);
  const groups = useMemo(() => homeGroups(data, organizationNodes, goTo), [data, organizationNodes, goTo]);
  return <PaletteGroups groups={groups} />;
}

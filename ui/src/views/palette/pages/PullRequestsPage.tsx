import { useSuspenseQuery } from "@tanstack/react-query";
import { useLayoutEffect, useMemo } from "react";
import { KeyCap } from "@/components/KeyCap";
import type { PullRequestFilter } from "@/lib/types";
import { pullRequestsQuery } from "@/queries/paletteQueries";
import type { PaletteGroup } from "../filterGroups";
import { openUrl } from "../openUrl";
import { PaletteGroups } from "../PaletteGroups";
import { usePaletteStore } from "../paletteStore";
import { PullRequestRow } from "../rows/PullRequestRow";

function NothingToReview() {
  return (
    <div data-slot="pull-requests-empty" className="flex flex-col items-center justify-center gap-2 py-10 text-center">
      <span className="text-6xl" aria-hidden="true">
        🙌
      </span>
      <p className="text-xl font-bold">No pull requests to review</p>
      <p className="text-sm text-zinc-500">
        Press <KeyCap>esc</KeyCap> to go to the previous page
      </p>
    </div>
  );
}

export function PullRequestsPage({ filter }: { filter: PullRequestFilter }) {
  const { data } = useSuspenseQuery(pullRequestsQuery(filter));
  const setDisableEmptySearchResults = usePaletteStore((state) => state.setDisableEmptySearchResults);
  const empty = data.length === 0;

  // Only the page's own empty state silences "No results found."; a refetch
  // that fills the list turns the line back on.
  useLayoutEffect(() => {
    setDisableEmptySearchResults(empty);
    return () => setDisableEmptySearchResults(false);
  }, [empty, setDisableEmptySearchResults]);

  const groups = useMemo<PaletteGroup[]>(
    () =>
      data.map((group) => ({
        heading: group.name,
        entries: group.pullRequests.map((pr) => ({
          value: pr.id,
          keywords: [pr.title, pr.repository.name],
          onSelect: () => void openUrl(pr.url),
          content: <PullRequestRow pullRequest={pr} />,
        })),
      })),
    [data],
  );

  if (empty) return <NothingToReview />;
  return <PaletteGroups groups={groups} />;
}

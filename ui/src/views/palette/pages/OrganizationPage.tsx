import { useSuspenseQuery } from "@tanstack/react-query";
import { useMemo } from "react";
import { orgPageQuery } from "@/queries/paletteQueries";
import type { PaletteGroup } from "../filterGroups";
import { openUrl } from "../openUrl";
import { PaletteGroups } from "../PaletteGroups";
import { usePaletteStore } from "../paletteStore";
import { RepositoryRow } from "../rows/RepositoryRow";

export function OrganizationPage({ login }: { login: string }) {
  const query = usePaletteStore((state) => state.query);
  const { data } = useSuspenseQuery(orgPageQuery(login, query));

  const groups = useMemo<PaletteGroup[]>(
    () => [
      {
        heading: "Repositories",
        entries: data.map((repo) => ({
          value: repo.id,
          keywords: [repo.name],
          onSelect: () => void openUrl(repo.url),
          content: <RepositoryRow repository={repo} hideOwner />,
        })),
      },
    ],
    [data],
  );

  return <PaletteGroups groups={groups} />;
}

import { SearchIcon } from "@primer/octicons-react";
import { useMemo } from "react";
import { IconRow } from "@/components/command/IconRow";
import { codeSearchUrl } from "@/lib/github";
import { Chip } from "../Breadcrumb";
import type { PaletteGroup } from "../filterGroups";
import { openUrl } from "../openUrl";
import { PaletteGroups } from "../PaletteGroups";
import { usePaletteStore } from "../paletteStore";

export function CodeSearchPage({ owner, repo }: { owner: string; repo?: string }) {
  const text = usePaletteStore((state) => state.filter);

  const groups = useMemo<PaletteGroup[]>(() => {
    const scope = <Chip data-slot="search-scope">{repo ? `${owner}/${repo}` : owner}</Chip>;
    const label = text ? (
      <span className="flex flex-wrap items-center gap-1">
        Search <strong>"{text}"</strong> in {scope}
      </span>
    ) : (
      <span className="flex flex-wrap items-center gap-1">Start typing to search in {scope}</span>
    );
    return [
      {
        heading: "",
        entries: [
          {
            value: "search",
            onSelect: () => {
              if (text) void openUrl(codeSearchUrl(owner, repo, text));
            },
            content: <IconRow icon={<SearchIcon size={16} className="text-purple-400" />} label={label} />,
          },
        ],
      },
    ];
  }, [owner, repo, text]);

  return <PaletteGroups groups={groups} />;
}

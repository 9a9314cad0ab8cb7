import { defaultFilter } from "cmdk";
import type { ReactNode } from "react";

export interface PaletteEntry {
  value: string;
  keywords?: string[];
  onSelect?: () => void;
  content: ReactNode;
}

export interface PaletteGroup {
  heading: string;
  entries: PaletteEntry[];
}

// The command list's own scoring of the typed text against an entry's value
// followed by its keywords: characters in order, blanks and hyphens alike,
// runs and word starts ahead. 0 means no match.
export function scoreEntry(entry: Pick<PaletteEntry, "value" | "keywords">, typed: string): number {
  return defaultFilter(entry.value, typed, entry.keywords);
}

// With text: entries that score nothing go, the rest are ordered by score
// within their group and the groups by their best entry. Without text
// everything stays in its given order.
export function filterGroups(groups: PaletteGroup[], typed: string, enabled = true): PaletteGroup[] {
  if (!enabled || typed === "") return groups;
  const scored = groups
    .map((group, groupIndex) => {
      const entries = group.entries
        .map((entry, index) => ({ entry, index, score: scoreEntry(entry, typed) }))
        .filter((candidate) => candidate.score > 0)
        .sort((a, b) => b.score - a.score || a.index - b.index);
      return { group, groupIndex, entries, best: entries[0]?.score ?? 0 };
    })
    .filter((candidate) => candidate.entries.length > 0)
    .sort((a, b) => b.best - a.best || a.groupIndex - b.groupIndex);
  return scored.map(({ group, entries }) => ({ heading: group.heading, entries: entries.map((e) => e.entry) }));
}

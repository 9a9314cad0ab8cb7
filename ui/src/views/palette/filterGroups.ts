import { commandScore } from "cmdk/command-score";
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

type Scored = Pick<PaletteEntry, "value" | "keywords">;

// The scorer compares lower-case text with blanks for hyphens.
const normalize = (text: string) => text.toLowerCase().replace(/[\s-]/g, " ");

// The characters of each entry's text, kept while the entry lives.
const charactersOf = new WeakMap<Scored, Set<string>>();

function mayMatch(entry: Scored, typed: string): boolean {
  let characters = charactersOf.get(entry);
  if (!characters) {
    characters = new Set(normalize(entry.keywords?.length ? `${entry.value} ${entry.keywords.join(" ")}` : entry.value));
    charactersOf.set(entry, characters);
  }
  for (const character of normalize(typed)) if (!characters.has(character)) return false;
  return true;
}

// The command list's own scoring of the typed text against an entry's value
// followed by its keywords: characters in order, blanks and hyphens alike,
// runs and word starts ahead, a doubled or swapped character forgiven. 0 means
// no match. The scorer forgives a typed character only when the text has it,
// so an entry that lacks one of the typed characters is passed over unscored:
// with hundreds of entries that spares most of the work of a keystroke.
export function scoreEntry(entry: Scored, typed: string): number {
  return mayMatch(entry, typed) ? commandScore(entry.value, typed, entry.keywords ?? []) : 0;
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

import { memo, useLayoutEffect, useMemo, useRef } from "react";
import { CommandGroup } from "@/components/command/CommandGroup";
import { CommandItem } from "@/components/command/CommandItem";
import { cn } from "@/lib/cn";
import { filterGroups, type PaletteEntry, type PaletteGroup } from "./filterGroups";
import { NoResults } from "./NoResults";
import { currentPageOf, usePaletteStore } from "./paletteStore";

const Entry = memo(function Entry({ entry, lingering }: { entry: PaletteEntry; lingering: boolean }) {
  return (
    <CommandItem
      value={entry.value}
      disabled={lingering}
      onSelect={entry.onSelect ? () => entry.onSelect?.() : undefined}
      className={cn(lingering && "hidden")}
    >
      {entry.content}
    </CommandItem>
  );
});

// The selected entry stays in the list, hidden and disabled, for the one
// render in which the typed text filters it out. The command list looks
// for its selected row whenever a row goes away; with the selected row
// still in place that lookup stays short instead of scanning every row for
// each of hundreds of rows removed by one keystroke.
function keepSelectedEntry(groups: PaletteGroup[], shown: PaletteGroup[], selectedValue: string) {
  if (shown === groups || selectedValue === "") return shown;
  if (shown.some((group) => group.entries.some((entry) => entry.value === selectedValue))) return shown;
  for (const group of groups) {
    const entry = group.entries.find((candidate) => candidate.value === selectedValue);
    if (!entry) continue;
    const target = shown.find((candidate) => candidate.heading === group.heading);
    const lingering = { ...entry, lingering: true };
    return target
      ? shown.map((candidate) => (candidate === target ? { ...target, entries: [lingering, ...target.entries] } : candidate))
      : [{ heading: group.heading, entries: [lingering], lingering: true }, ...shown];
  }
  return shown;
}

type Rendered = PaletteEntry & { lingering?: boolean };

// A page's groups, filtered by the typed text (except on the code search),
// with the first visible entry selected whenever the text changes.
export function PaletteGroups({ groups }: { groups: PaletteGroup[] }) {
  const filter = usePaletteStore((state) => state.filter);
  const filtering = usePaletteStore((state) => currentPageOf(state).to !== "search");
  const selectedValue = usePaletteStore((state) => state.selectedValue);
  const shown = useMemo(() => filterGroups(groups, filter, filtering), [groups, filter, filtering]);
  const rendered = keepSelectedEntry(groups, shown, selectedValue) as (PaletteGroup & { lingering?: boolean })[];

  // New text selects the first visible entry; so does a selection that is
  // no longer shown (a page just opened, or its entries changed).
  const lastFilter = useRef(filter);
  useLayoutEffect(() => {
    const { selectedValue, setSelectedValue } = usePaletteStore.getState();
    const first = shown[0]?.entries[0]?.value ?? "";
    const textChanged = lastFilter.current !== filter;
    lastFilter.current = filter;
    if ((textChanged && filtering) || !shown.some((group) => group.entries.some((e) => e.value === selectedValue))) {
      setSelectedValue(first);
    }
  }, [filter, filtering, shown]);

  return (
    <>
      {shown.length === 0 ? <NoResults /> : null}
      {rendered.map((group) => (
        <CommandGroup key={group.heading} heading={group.heading} className={cn(group.lingering && "hidden")}>
          {group.entries.map((entry: Rendered) => (
            <Entry key={entry.value} entry={entry} lingering={entry.lingering === true} />
          ))}
        </CommandGroup>
      ))}
    </>
  );
}

import { memo, useLayoutEffect, useMemo, useRef } from "react";
import { CommandGroup } from "@/components/command/CommandGroup";
import { CommandItem } from "@/components/command/CommandItem";
import { filterGroups, type PaletteEntry, type PaletteGroup } from "./filterGroups";
import { NoResults } from "./NoResults";
import { currentPageOf, usePaletteStore } from "./paletteStore";

const Entry = memo(function Entry({ entry }: { entry: PaletteEntry }) {
  return (
    <CommandItem value={entry.value} onSelect={entry.onSelect ? () => entry.onSelect?.() : undefined}>
      {entry.content}
    </CommandItem>
  );
});

// A page's groups, filtered by the typed text (except on the code search),
// with the first visible entry selected whenever the text changes.
export function PaletteGroups({ groups }: { groups: PaletteGroup[] }) {
  const filter = usePaletteStore((state) => state.filter);
  const filtering = usePaletteStore((state) => currentPageOf(state).to !== "search");
  const shown = useMemo(() => filterGroups(groups, filter, filtering), [groups, filter, filtering]);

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
      {shown.map((group) => (
        <CommandGroup key={group.heading} heading={group.heading}>
          {group.entries.map((entry) => (
            <Entry key={entry.value} entry={entry} />
          ))}
        </CommandGroup>
      ))}
    </>
  );
}

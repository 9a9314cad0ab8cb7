import { memo, useLayoutEffect, useMemo } from "react";
import { CommandGroup } from "@/components/command/CommandGroup";
import { CommandItem } from "@/components/command/CommandItem";
import { filterGroups, type PaletteEntry, type PaletteGroup } from "./filterGroups";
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

  useLayoutEffect(() => {
    if (filter === "" || !filtering) return;
    usePaletteStore.getState().setSelectedValue(shown[0]?.entries[0]?.value ?? "");
  }, [filter, filtering, shown]);

  return shown.map((group) => (
    <CommandGroup key={group.heading} heading={group.heading}>
      {group.entries.map((entry) => (
        <Entry key={entry.value} entry={entry} />
      ))}
    </CommandGroup>
  ));
}

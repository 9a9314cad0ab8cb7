import { defaultRangeExtractor, useVirtualizer, type Range, type VirtualItem } from "@tanstack/react-virtual";
import { memo, useCallback, useLayoutEffect, useMemo, useRef } from "react";
import { ListGroupHeading } from "@/components/list/ListGroupHeading";
import { ListOption } from "@/components/list/ListOption";
import { filterGroups, type PaletteEntry, type PaletteGroup } from "./filterGroups";
import { usePaletteList } from "./listContext";
import { listRows, moveSelection, revealOffset, type ListRow } from "./listRows";
import { NoResults } from "./NoResults";
import { currentPageOf, usePaletteStore } from "./paletteStore";

// Rows beyond the visible ones kept ready on each side, for scrolling.
const OVERSCAN = 2;

// Rows in the document are keyed by their place in a ring of this many slots,
// so a row that takes another's place (new text, a scroll) takes over its
// elements instead of building new ones; larger than any screenful of rows.
const SLOTS = 128;

interface EntryProps {
  id: string;
  entry: PaletteEntry;
  selected: boolean;
  top: number;
  position: number;
  count: number;
}

// Its place among all the entries shown, for assistive technology and for
// anyone who counts the entries: most of them are not in the document.
const Entry = memo(function Entry({ id, entry, selected, top, position, count }: EntryProps) {
  return (
    <ListOption
      id={id}
      selected={selected}
      data-value={entry.value}
      aria-posinset={position}
      aria-setsize={count}
      onSelect={entry.onSelect}
      className="absolute inset-x-0 top-0"
      style={{ transform: `translateY(${top}px)` }}
    >
      {entry.content}
    </ListOption>
  );
});

// A page's groups, filtered by the typed text (except on the code search),
// with the first entry selected whenever the text changes. Only the rows in
// view (and a few around them) are in the document, and the selected entry's
// row always is: its option is the input's active descendant.
export function PaletteGroups({ groups }: { groups: PaletteGroup[] }) {
  const list = usePaletteList();
  const filter = usePaletteStore((state) => state.filter);
  const filtering = usePaletteStore((state) => currentPageOf(state).to !== "search");
  const selectedValue = usePaletteStore((state) => state.selectedValue);
  const shown = useMemo(() => filterGroups(groups, filter, filtering), [groups, filter, filtering]);
  const rows = useMemo(() => listRows(shown), [shown]);
  const selectedOrdinal = rows.ordinalOf.get(selectedValue) ?? -1;
  const selectedRow = selectedOrdinal >= 0 ? rows.entryRows[selectedOrdinal] : -1;

  const virtualizer = useVirtualizer({
    count: rows.rows.length,
    getScrollElement: () => list.element.current,
    estimateSize: (index) => rows.rows[index].size,
    getItemKey: (index) => rows.rows[index].key,
    overscan: OVERSCAN,
    rangeExtractor: useCallback(
      (range: Range) => {
        const indexes = defaultRangeExtractor(range);
        if (selectedRow < 0 || indexes.includes(selectedRow)) return indexes;
        return selectedRow < indexes[0] ? [selectedRow, ...indexes] : [...indexes, selectedRow];
      },
      [selectedRow],
    ),
  });

  // New text selects the first entry; so does a selection that is no longer
  // shown (a page just opened, or its entries changed).
  const lastFilter = useRef(filter);
  useLayoutEffect(() => {
    const { selectedValue, setSelectedValue } = usePaletteStore.getState();
    const first = shown[0]?.entries[0]?.value ?? "";
    const textChanged = lastFilter.current !== filter;
    lastFilter.current = filter;
    if ((textChanged && filtering) || !rows.ordinalOf.has(selectedValue)) setSelectedValue(first);
  }, [filter, filtering, shown, rows]);

  // The selected entry comes into view when it changes and when the text does;
  // a refetch leaves the list where it is.
  useLayoutEffect(() => {
    const element = list.element.current;
    if (!element || selectedRow < 0 || element.clientHeight <= 0) return;
    const top = revealOffset(rows, selectedRow, element.scrollTop, element.clientHeight);
    if (top !== element.scrollTop) virtualizer.scrollToOffset(top);
  }, [selectedValue, filter]);

  // The palette's keys act on the shown entries.
  useLayoutEffect(() => {
    list.keys.current = (action) => {
      const selected = rows.ordinalOf.get(usePaletteStore.getState().selectedValue) ?? -1;
      if (action === "open") {
        const row = rows.rows[rows.entryRows[selected]];
        if (row?.kind === "entry") row.entry.onSelect?.();
        return;
      }
      const target = moveSelection(rows, selected, action);
      const row = rows.rows[rows.entryRows[target]];
      if (row?.kind === "entry") usePaletteStore.getState().setSelectedValue(row.entry.value);
    };
    return () => {
      list.keys.current = null;
    };
  }, [list, rows]);

  const items = virtualizer.getVirtualItems();
  const placed = items.map((item, at) => ({
    row: rows.rows[item.index],
    top: item.start,
    key: slotKey(items, at, rows.rows),
  }));
  return (
    <>
      {shown.length === 0 ? <NoResults /> : null}
      {/* The text the rows are filtered by marks the list's change even when the rows in view stay the same. */}
      <div
        data-slot="palette-rows"
        data-filter={filter}
        className="relative w-full"
        style={{ height: virtualizer.getTotalSize() }}
      >
        {groupRuns(placed).map(({ group, top, height, rows: run }) => (
          // Each group's box spans its rows in the document, which sit in it.
          <div
            key={shown[group].heading || group}
            data-slot="palette-group"
            role="presentation"
            className="absolute inset-x-0"
            style={{ top, height }}
          >
            {run.map(({ row, top: rowTop }) =>
              row.kind === "heading" ? (
                <ListGroupHeading key={row.key} className="absolute inset-x-0 top-0 h-7" style={{ transform: `translateY(${rowTop - top}px)` }}>
                  {row.heading}
                </ListGroupHeading>
              ) : null,
            )}
            <div role="group" aria-label={shown[group].heading || undefined} className="pointer-events-none absolute inset-0">
              {run.map(({ row, top: rowTop, key }) =>
                row.kind === "entry" ? (
                  <Entry
                    key={key}
                    id={list.optionId(row.entry.value)}
                    entry={row.entry}
                    selected={row.entry.value === selectedValue}
                    top={rowTop - top}
                    position={row.ordinal + 1}
                    count={rows.entryRows.length}
                  />
                ) : null,
              )}
            </div>
          </div>
        ))}
      </div>
    </>
  );
}

interface PlacedRow {
  row: ListRow;
  top: number;
  key: string;
}

// The key of a rendered entry: its slot, from its place in its group, unless
// it is the selected entry kept in the document apart from the rows in view,
// or the rows in view outnumber the slots; those keep their own keys.
function slotKey(items: VirtualItem[], at: number, rows: ListRow[]): string {
  const row = rows[items[at].index];
  const last = items.length - 1;
  const apart =
    (at === 0 && last > 0 && items[1].index !== items[0].index + 1) ||
    (at === last && at > 0 && items[at - 1].index !== items[at].index - 1);
  if (row.kind !== "entry" || apart || items.length > SLOTS) return row.key;
  return `slot:${row.position % SLOTS}`;
}

interface GroupRun {
  group: number;
  top: number;
  height: number;
  rows: PlacedRow[];
}

// Rendered rows by group, each group's rows in a run of their own, from the
// top of its first row to the bottom of its last.
function groupRuns(placed: PlacedRow[]): GroupRun[] {
  const runs: GroupRun[] = [];
  for (const item of placed) {
    const last = runs.at(-1);
    if (last && last.group === item.row.group) last.rows.push(item);
    else runs.push({ group: item.row.group, top: item.top, height: 0, rows: [item] });
    const run = runs.at(-1)!;
    run.height = item.top + item.row.size - run.top;
  }
  return runs;
}

import type { PaletteEntry, PaletteGroup } from "./filterGroups";

// Heights of the rows, spacing included: a heading is one line of small text,
// an entry a 48-pixel row with 8 pixels below it (between entries, and after
// the last entry of a group before the next heading). A group without
// entries keeps the 8 pixels below its heading.
export const HEADING_HEIGHT = 28;
export const ENTRY_HEIGHT = 56;
export const GROUP_SPACE = 8;

// An entry's `ordinal` counts every entry shown, its `position` those of its group.
export type ListRow =
  | { kind: "heading"; key: string; heading: string; group: number; size: number }
  | { kind: "entry"; key: string; entry: PaletteEntry; group: number; ordinal: number; position: number; size: number };

export interface ListRows {
  rows: ListRow[];
  // Where each row starts, from the top of the list.
  starts: number[];
  // The row of each entry, in the order shown.
  entryRows: number[];
  // The ordinal of each entry by its value.
  ordinalOf: Map<string, number>;
  // The ordinal of the first entry of each group that has entries, in order.
  groupFirsts: number[];
}

// The groups as one column of rows: each group's heading (when it has one),
// then its entries.
export function listRows(groups: PaletteGroup[]): ListRows {
  const rows: ListRow[] = [];
  const starts: number[] = [];
  let height = 0;
  const add = (row: ListRow) => {
    starts.push(height);
    rows.push(row);
    height += row.size;
  };
  const entryRows: number[] = [];
  const ordinalOf = new Map<string, number>();
  const groupFirsts: number[] = [];
  groups.forEach((group, index) => {
    if (group.heading) {
      const size = HEADING_HEIGHT + (group.entries.length === 0 ? GROUP_SPACE : 0);
      add({ kind: "heading", key: `heading:${group.heading}`, heading: group.heading, group: index, size });
    }
    if (group.entries.length > 0) groupFirsts.push(entryRows.length);
    group.entries.forEach((entry, position) => {
      const ordinal = entryRows.length;
      entryRows.push(rows.length);
      if (!ordinalOf.has(entry.value)) ordinalOf.set(entry.value, ordinal);
      add({ kind: "entry", key: `entry:${entry.value}`, entry, group: index, ordinal, position, size: ENTRY_HEIGHT });
    });
  });
  return { rows, starts, entryRows, ordinalOf, groupFirsts };
}

export type Move = "next" | "previous" | "first" | "last" | "nextGroup" | "previousGroup";

// The entry a move selects, from the selected one (-1 for none); -1 when the
// list is empty. Moves wrap around at both ends. A group move goes to the first
// entry of the next or previous group; past the last or first group it moves
// by one entry instead.
export function moveSelection(list: ListRows, selected: number, move: Move): number {
  const count = list.entryRows.length;
  if (count === 0) return -1;
  const byOne = (step: number) => {
    const target = selected + step;
    return target < 0 ? count - 1 : target >= count ? 0 : target;
  };
  switch (move) {
    case "next":
      return byOne(1);
    case "previous":
      return byOne(-1);
    case "first":
      return 0;
    case "last":
      return count - 1;
    case "nextGroup":
    case "previousGroup": {
      if (selected < 0) return byOne(move === "nextGroup" ? 1 : -1);
      const firsts = list.groupFirsts;
      // The group of the selected entry: the last group that starts at or before it.
      let group = firsts.length - 1;
      while (group > 0 && firsts[group] > selected) group--;
      const target = move === "nextGroup" ? firsts[group + 1] : firsts[group - 1];
      return target ?? byOne(move === "nextGroup" ? 1 : -1);
    }
  }
}

// The key that moves the selection, or null. Control with n or j moves down
// and with p or k moves up; with Alt an arrow moves by group, with Command
// (Super) it goes to the first or last entry.
export function moveOfKey(event: { key: string; ctrlKey: boolean; altKey: boolean; metaKey: boolean }): Move | null {
  const down = event.key === "ArrowDown" || (event.ctrlKey && (event.key === "n" || event.key === "j"));
  const up = event.key === "ArrowUp" || (event.ctrlKey && (event.key === "p" || event.key === "k"));
  if (down) return event.metaKey ? "last" : event.altKey ? "nextGroup" : "next";
  if (up) return event.metaKey ? "first" : event.altKey ? "previousGroup" : "previous";
  if (event.key === "Home") return "first";
  if (event.key === "End") return "last";
  return null;
}

// The scroll position that shows a row, moving as little as possible: the
// first entry of a group brings its heading along when both fit.
export function revealOffset(list: ListRows, row: number, scrollTop: number, viewHeight: number): number {
  // Taller than the view, a block shows its top.
  const nearest = (top: number, start: number, end: number) =>
    start < top ? start : end > top + viewHeight ? Math.min(start, end - viewHeight) : top;
  const target = list.rows[row];
  const start = list.starts[row];
  const end = start + target.size - (target.kind === "entry" ? GROUP_SPACE : 0);
  let top = scrollTop;
  const heading = list.rows[row - 1];
  if (target.kind === "entry" && target.position === 0 && heading?.kind === "heading") {
    top = nearest(top, list.starts[row - 1], end);
  }
  return nearest(top, start, end);
}

import { describe, expect, it } from "vitest";
import type { PaletteGroup } from "./filterGroups";
import { ENTRY_HEIGHT, GROUP_SPACE, HEADING_HEIGHT, listRows, moveOfKey, moveSelection, revealOffset, type Move } from "./listRows";

const group = (heading: string, ...values: string[]): PaletteGroup => ({
  heading,
  entries: values.map((value) => ({ value, content: value })),
});

// Three groups: a, b | c | (empty) | d, e, f
const rows = listRows([group("One", "a", "b"), group("Two", "c"), group("Empty"), group("Three", "d", "e", "f")]);
const ordinal = (value: string) => rows.ordinalOf.get(value) ?? -1;
const valueAt = (ordinal: number) => {
  const row = rows.rows[rows.entryRows[ordinal]];
  return row?.kind === "entry" ? row.entry.value : null;
};

describe("listRows", () => {
  it("puts each heading before its entries and places every row below the last", () => {
    expect(rows.rows.map((row) => (row.kind === "heading" ? `#${row.heading}` : row.entry.value))).toEqual(
      ["#One", "a", "b", "#Two", "c", "#Empty", "#Three", "d", "e", "f"],
    );
    expect(rows.starts.slice(0, 4)).toEqual([0, HEADING_HEIGHT, HEADING_HEIGHT + ENTRY_HEIGHT, HEADING_HEIGHT + 2 * ENTRY_HEIGHT]);
    // A group without entries keeps the space below its heading.
    expect(rows.starts[6] - rows.starts[5]).toBe(HEADING_HEIGHT + GROUP_SPACE);
  });

  it("has no heading row for a group without a heading", () => {
    const untitled = listRows([group("", "search")]);
    expect(untitled.rows).toHaveLength(1);
    expect(untitled.entryRows).toEqual([0]);
  });
});

describe("moveSelection", () => {
  const cases: [from: string | null, move: Move, to: string][] = [
    ["a", "next", "b"],
    ["b", "next", "c"], // across a heading
    ["f", "next", "a"], // wraps at the end
    ["a", "previous", "f"], // and at the start
    [null, "next", "a"],
    [null, "previous", "f"],
    ["e", "first", "a"],
    ["b", "last", "f"],
    ["a", "nextGroup", "c"],
    ["c", "nextGroup", "d"], // past the group without entries
    ["e", "nextGroup", "f"], // in the last group: one entry on
    ["f", "nextGroup", "a"],
    ["e", "previousGroup", "c"],
    ["d", "previousGroup", "c"],
    ["c", "previousGroup", "a"],
    ["b", "previousGroup", "a"], // in the first group: one entry back
    ["a", "previousGroup", "f"],
    [null, "nextGroup", "a"],
  ];
  it.each(cases)("from %s, %s selects %s", (from, move, to) => {
    expect(valueAt(moveSelection(rows, from === null ? -1 : ordinal(from), move))).toBe(to);
  });

  it("selects nothing in an empty list", () => {
    expect(moveSelection(listRows([group("Empty")]), -1, "next")).toBe(-1);
  });
});

describe("moveOfKey", () => {
  const key = (key: string, modifiers: Partial<{ ctrlKey: boolean; altKey: boolean; metaKey: boolean }> = {}) =>
    moveOfKey({ key, ctrlKey: false, altKey: false, metaKey: false, ...modifiers });
  it("reads the arrows, Control with n, j, p, k, Home and End", () => {
    expect([key("ArrowDown"), key("n", { ctrlKey: true }), key("j", { ctrlKey: true })]).toEqual(["next", "next", "next"]);
    expect([key("ArrowUp"), key("p", { ctrlKey: true }), key("k", { ctrlKey: true })]).toEqual(["previous", "previous", "previous"]);
    expect([key("ArrowDown", { altKey: true }), key("ArrowUp", { altKey: true })]).toEqual(["nextGroup", "previousGroup"]);
    expect([key("ArrowDown", { metaKey: true }), key("ArrowUp", { metaKey: true })]).toEqual(["last", "first"]);
    expect([key("Home"), key("End")]).toEqual(["first", "last"]);
  });
  it("leaves letters and other keys to the input", () => {
    expect([key("n"), key("j"), key("k", { altKey: true }), key("Enter"), key("PageDown")]).toEqual([null, null, null, null, null]);
  });
});

describe("revealOffset", () => {
  // 100 entries in one group: the heading, then entry i at 28 + 56 i.
  const long = listRows([group("Many", ...Array.from({ length: 100 }, (_, i) => `e${i}`))]);
  const rowOf = (i: number) => long.entryRows[i];
  const view = 280;

  it("leaves the list where it is while the entry is in view", () => {
    expect(revealOffset(long, rowOf(3), 0, view)).toBe(0);
    expect(revealOffset(long, rowOf(50), 2_700, view)).toBe(2_700);
  });

  it("scrolls down just far enough for an entry below the view, without the space under it", () => {
    const end = HEADING_HEIGHT + 99 * ENTRY_HEIGHT + ENTRY_HEIGHT - GROUP_SPACE;
    expect(revealOffset(long, rowOf(99), 0, view)).toBe(end - view);
  });

  it("scrolls up to an entry above the view, and to the heading with the first entry", () => {
    expect(revealOffset(long, rowOf(10), 2_000, view)).toBe(HEADING_HEIGHT + 10 * ENTRY_HEIGHT);
    expect(revealOffset(long, rowOf(0), 2_000, view)).toBe(0);
  });

  it("shows the first entry rather than its heading when both do not fit", () => {
    expect(revealOffset(long, rowOf(0), 2_000, 40)).toBe(HEADING_HEIGHT);
  });
});

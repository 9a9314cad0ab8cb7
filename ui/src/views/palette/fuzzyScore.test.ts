import { describe, expect, it } from "vitest";
import { filterGroups, type PaletteGroup } from "./filterGroups";
import { fuzzyScore, scoreItem } from "./fuzzyScore";

describe("fuzzyScore", () => {
  it("needs every typed character, in order", () => {
    expect(fuzzyScore("inkwell", "ikl")).toBeGreaterThan(0);
    expect(fuzzyScore("inkwell", "lki")).toBe(0);
    expect(fuzzyScore("inkwell", "inkwellx")).toBe(0);
    expect(fuzzyScore("Inkwell", "INK")).toBeGreaterThan(0);
  });

  it("prefers consecutive characters", () => {
    expect(fuzzyScore("rebuild wiki", "wiki")).toBeGreaterThan(fuzzyScore("rewind kiosk", "wiki"));
  });

  it("prefers the starts of words", () => {
    expect(fuzzyScore("atlas-router", "ar")).toBeGreaterThan(fuzzyScore("radar", "ar"));
    expect(fuzzyScore("pull request", "pr")).toBeGreaterThan(fuzzyScore("approve", "pr"));
    expect(fuzzyScore("compassUi", "cu")).toBeGreaterThan(fuzzyScore("circus", "cu"));
  });

  it("matches on the value followed by the keywords", () => {
    expect(scoreItem("R_kw0001-wiki", [], "wiki")).toBeGreaterThan(0);
    expect(scoreItem("PR_kw0042", ["Fix ligatures", "pull request", "pr"], "liga")).toBeGreaterThan(0);
    expect(scoreItem("PR_kw0042", ["Fix ligatures"], "zebra")).toBe(0);
  });
});

const entry = (value: string, keywords: string[] = []) => ({ value, keywords, content: value });

describe("filterGroups", () => {
  const groups: PaletteGroup[] = [
    { heading: "Pages", entries: [entry("dashboard", ["dashboard", "home"]), entry("issues", ["issues"])] },
    { heading: "Repositories", entries: [entry("R1", ["trellis"]), entry("R2", ["issue-tracker"]), entry("R3", ["loom"])] },
  ];

  it("keeps the given order without text", () => {
    expect(filterGroups(groups, "")).toBe(groups);
  });

  it("hides entries without a score, orders entries and groups by score", () => {
    const result = filterGroups(groups, "iss");
    expect(result.map((g) => g.heading)).toEqual(["Pages", "Repositories"]);
    expect(result[0].entries.map((e) => e.value)).toEqual(["issues"]);
    expect(result[1].entries.map((e) => e.value)).toEqual(["R2"]);

    const loom = filterGroups(groups, "loom");
    expect(loom.map((g) => g.heading)).toEqual(["Repositories"]);
  });

  it("puts the group of the best entry first", () => {
    const result = filterGroups(groups, "trellis");
    expect(result[0].heading).toBe("Repositories");
    expect(result[0].entries[0].value).toBe("R1");
  });

  it("does not filter when filtering is off", () => {
    expect(filterGroups(groups, "zzz", false)).toBe(groups);
  });
});

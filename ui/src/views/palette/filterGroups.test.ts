import { defaultFilter } from "cmdk";
import { describe, expect, it } from "vitest";
import { ORGANIZATIONS, topRepositories, viewerPullRequests } from "@/dev/fixtures";
import { filterGroups, scoreEntry, type PaletteGroup } from "./filterGroups";
import { homeGroups } from "./pages/HomePage";

const entry = (value: string, keywords: string[] = []) => ({ value, keywords, content: value });

describe("scoreEntry", () => {
  it("needs every typed character, in order, in any letter case", () => {
    expect(scoreEntry(entry("inkwell"), "ikl")).toBeGreaterThan(0);
    expect(scoreEntry(entry("inkwell"), "lki")).toBe(0);
    expect(scoreEntry(entry("inkwell"), "inkwellx")).toBe(0);
    expect(scoreEntry(entry("Inkwell"), "INK")).toBeGreaterThan(0);
  });

  it("prefers consecutive characters and the starts of words", () => {
    expect(scoreEntry(entry("rebuild wiki"), "wiki")).toBeGreaterThan(scoreEntry(entry("rewind kiosk"), "wiki"));
    expect(scoreEntry(entry("atlas-router"), "ar")).toBeGreaterThan(scoreEntry(entry("radar"), "ar"));
    expect(scoreEntry(entry("pull request"), "pr")).toBeGreaterThan(scoreEntry(entry("approve"), "pr"));
  });

  it("takes a blank for a hyphen and the other way round", () => {
    expect(scoreEntry(entry("atlas-router"), "atlas router")).toBeGreaterThan(0);
    expect(scoreEntry(entry("merge queue"), "merge-queue")).toBeGreaterThan(0);
  });

  it("scores exactly as the command list does, passing over only entries it could not match", () => {
    const cases: [ReturnType<typeof entry>, string][] = [
      [entry("trellis"), "iss"], // a doubled character forgiven
      [entry("ba"), "ab"], // swapped characters forgiven
      [entry("atlas-router"), "atlas router"],
      [entry("R_kw1", ["margin-notes", "repository", "quillwork"]), "margin notes"],
      [entry("PR_kw2", ["Fix ligature spacing", "pull request", "pr"]), "fix lig"],
      [entry("PR_kw2", ["Fix ligature spacing", "pull request", "pr"]), "fix zig"],
      [entry("dashboard", ["dashboard", "home"]), "HOME"],
      [entry("issues"), "isx"],
    ];
    for (const [candidate, typed] of cases) {
      expect(scoreEntry(candidate, typed), typed).toBe(defaultFilter(candidate.value, typed, candidate.keywords));
    }
  });

  it("matches on the value followed by the keywords", () => {
    expect(scoreEntry(entry("R_kw0001-wiki"), "wiki")).toBeGreaterThan(0);
    expect(scoreEntry(entry("PR_kw0042", ["Fix ligatures", "pull request", "pr"]), "liga")).toBeGreaterThan(0);
    expect(scoreEntry(entry("PR_kw0042", ["Fix ligatures"]), "zebra")).toBe(0);
  });
});

describe("filterGroups", () => {
  const groups: PaletteGroup[] = [
    { heading: "Pages", entries: [entry("dashboard", ["dashboard", "home"]), entry("issues", ["issues"])] },
    { heading: "Repositories", entries: [entry("R1", ["trellis"]), entry("R2", ["issue-tracker"]), entry("R3", ["loom"])] },
  ];

  it("keeps the given order without text", () => {
    expect(filterGroups(groups, "")).toBe(groups);
  });

  it("hides entries without a score, orders entries and groups by score", () => {
    const result = filterGroups(groups, "issu");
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

describe("typing the words of a home entry", () => {
  const pullRequests = viewerPullRequests();
  const repositories = topRepositories();
  const home = homeGroups({ pullRequests, repositories }, ORGANIZATIONS, () => {});
  const atlas = repositories.find((repo) => repo.name === "atlas-router")!;
  const openPullRequests = pullRequests.map((pr) => pr.id);

  // first: the entry that comes first (and is selected); shown: entries that must be
  // listed; hidden: entries that must not be.
  it.each([
    { typed: "review requested", first: "page-review-requested", hidden: ["page-mentioned"] },
    { typed: "Review Requested", first: "page-review-requested", hidden: ["page-mentioned"] },
    { typed: "review", first: "page-review-requested", shown: ["page-mentioned"] },
    { typed: "pull req", shown: openPullRequests, hidden: ["page-review-requested", "dashboard"] },
    { typed: "dash", first: "dashboard", hidden: ["issues", "page-review-requested"] },
    { typed: "atlas router", first: atlas.id },
    { typed: "fernhill labs", first: "Fernhill Labs", shown: [atlas.id] },
    // The code search is reached from a repository or organization; no home entry carries those words.
    { typed: "code search", shown: [] as string[], nothing: true },
  ])("$typed", ({ typed, first, shown = [], hidden = [], nothing = false }) => {
    const result = filterGroups(home, typed);
    const values = result.flatMap((group) => group.entries.map((e) => e.value));
    if (nothing) expect(values).toEqual([]);
    else expect(values.length).toBeGreaterThan(0);
    if (first) expect(values[0]).toBe(first);
    for (const value of shown) expect(values).toContain(value);
    for (const value of hidden) expect(values).not.toContain(value);
  });

  it('keeps every open pull request for "pr" and lists them in their group in the order received', () => {
    const result = filterGroups(home, "pr");
    const group = result.find((g) => g.heading === "Open Pull Requests");
    expect(group?.entries.map((e) => e.value)).toEqual(openPullRequests);
  });
});

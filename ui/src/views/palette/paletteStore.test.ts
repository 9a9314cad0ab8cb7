import { beforeEach, describe, expect, it } from "vitest";
import { organization, pullRequest, repository } from "@/dev/fixtures";
import {
  currentPageOf,
  organizationItem,
  pullRequestItem,
  repositoryItem,
  resetPaletteForTests,
  usePaletteStore,
} from "./paletteStore";

const store = () => usePaletteStore.getState();

describe("PaletteStore", () => {
  beforeEach(() => resetPaletteForTests());

  it("starts on the home page with nothing typed or selected", () => {
    expect(store().pages).toEqual([{ to: "home" }]);
    expect(store().canGoBack()).toBe(false);
    expect([store().filter, store().path, store().query, store().selectedValue]).toEqual(["", "", "", ""]);
  });

  it("goTo pushes a page, clears the text, and sets the path only when given", () => {
    store().setFilter("loom");
    store().setDisableEmptySearchResults(true);
    store().goTo({ to: "org", params: { name: "quillwork" } }, "quillwork");
    expect(currentPageOf(store())).toEqual({ to: "org", params: { name: "quillwork" } });
    expect(store().filter).toBe("");
    expect(store().disableEmptySearchResults).toBe(false);
    expect(store().path).toBe("quillwork");

    store().goTo({ to: "search", params: { owner: "quillwork" } });
    expect(store().path).toBe("quillwork");
    expect(store().canGoBack()).toBe(true);
  });

  it("goBack pops one page, and clears the path only back home", () => {
    store().goTo({ to: "repository", params: { id: "R_1" } }, "quillwork/nib");
    store().goTo({ to: "search", params: { owner: "quillwork", repo: "nib" } });
    store().setDisableEmptySearchResults(true);
    store().goBack();
    expect(currentPageOf(store()).to).toBe("repository");
    expect(store().path).toBe("quillwork/nib");
    expect(store().disableEmptySearchResults).toBe(false);
    store().goBack();
    expect(store().path).toBe("");
    store().goBack();
    expect(store().pages).toEqual([{ to: "home" }]);
  });

  it("goTo and goBack leave the organization query alone; resetPalette empties everything", () => {
    store().setQuery("loo");
    store().goTo({ to: "org", params: { name: "quillwork" } }, "quillwork");
    store().goBack();
    expect(store().query).toBe("loo");

    store().goTo({ to: "pull-requests", params: { filter: "mentionned" } }, "Mentioned");
    store().setFilter("x");
    store().setSelectedValue("PR_1");
    store().setDisableEmptySearchResults(true);
    store().resetPalette();
    expect(store()).toMatchObject({
      pages: [{ to: "home" }],
      path: "",
      query: "",
      filter: "",
      selectedValue: "",
      disableEmptySearchResults: false,
    });
  });

  it("the registry keeps the latest item under a key, with its search support and owner", () => {
    const repo = repository("quillwork", "nib");
    store().setItem(repo.id, repositoryItem(repo));
    expect(store().getItem(repo.id)).toMatchObject({ kind: "repo", supportGithubSearch: true, owner: "quillwork" });

    const org = organization("quillwork", "Quillwork");
    store().setItem("Quillwork", organizationItem(org));
    expect(store().getItem("Quillwork")).toMatchObject({ kind: "org", supportGithubSearch: true, owner: "quillwork" });

    const pr = pullRequest({ owner: "quillwork", name: "nib" }, 3, "Sharpen");
    store().setItem(repo.id, pullRequestItem(pr));
    expect(store().getItem(repo.id)).toMatchObject({ kind: "pr", supportGithubSearch: false });
    expect(store().getItem(repo.id)?.owner).toBeUndefined();
  });
});

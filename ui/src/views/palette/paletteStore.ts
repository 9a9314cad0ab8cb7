import { create } from "zustand";
import type { Organization, PullRequest, PullRequestFilter, Repository } from "@/lib/types";

export type Page =
  | { to: "home" }
  | { to: "pull-requests"; params: { filter: PullRequestFilter } }
  | { to: "org"; params: { name: string } }
  | { to: "repository"; params: { id: string } }
  | { to: "search"; params: { owner: string; repo?: string } };

export type PaletteItem =
  | { kind: "pr"; data: PullRequest; supportGithubSearch: false; owner?: undefined }
  | { kind: "repo"; data: Repository; supportGithubSearch: true; owner: string }
  | { kind: "org"; data: Organization; supportGithubSearch: true; owner: string };

export function pullRequestItem(data: PullRequest): PaletteItem {
  return { kind: "pr", data, supportGithubSearch: false };
}

export function repositoryItem(data: Repository): PaletteItem {
  return { kind: "repo", data, supportGithubSearch: true, owner: data.owner.login };
}

export function organizationItem(data: Organization): PaletteItem {
  return { kind: "org", data, supportGithubSearch: true, owner: data.login };
}

// What an organization's row shows and is found by: many organizations have no
// display name, and then their login stands in for it.
export function organizationLabel(organization: Pick<Organization, "login" | "name">): string {
  return organization.name || organization.login;
}

const HOME: Page = { to: "home" };

// Items found in results, by node id (pull requests, repositories) or by
// label (organizations, see organizationLabel). Nothing is removed while the page lives.
const registry = new Map<string, PaletteItem>();

export interface PaletteState {
  selectedValue: string;
  filter: string;
  pages: Page[];
  disableEmptySearchResults: boolean;
  path: string;
  query: string;
  displayHelp: boolean;

  setFilter(text: string): void;
  clearFilter(): void;
  clearPath(): void;
  setSelectedValue(value: string): void;
  canGoBack(): boolean;
  goTo(page: Page, path?: string): void;
  goBack(): void;
  resetPalette(): void;
  toggleHelp(open: boolean): void;
  setQuery(text: string): void;
  setDisableEmptySearchResults(disabled: boolean): void;
  setItem(key: string, item: PaletteItem): void;
  getItem(key: string): PaletteItem | undefined;
}

export const usePaletteStore = create<PaletteState>()((set, get) => ({
  selectedValue: "",
  filter: "",
  pages: [HOME],
  disableEmptySearchResults: false,
  path: "",
  query: "",
  displayHelp: false,

  setFilter: (filter) => set({ filter }),
  clearFilter: () => set({ filter: "" }),
  clearPath: () => set({ path: "" }),
  setSelectedValue: (selectedValue) => set({ selectedValue }),
  canGoBack: () => get().pages.length > 1,
  goTo: (page, path) =>
    set((state) => ({
      pages: [...state.pages, page],
      filter: "",
      disableEmptySearchResults: false,
      ...(path !== undefined ? { path } : {}),
    })),
  goBack: () =>
    set((state) => {
      if (state.pages.length <= 1) return {};
      const pages = state.pages.slice(0, -1);
      return {
        pages,
        disableEmptySearchResults: false,
        ...(pages.length === 1 ? { path: "" } : {}),
      };
    }),
  resetPalette: () =>
    set({
      pages: [HOME],
      path: "",
      query: "",
      filter: "",
      selectedValue: "",
      disableEmptySearchResults: false,
    }),
  toggleHelp: (displayHelp) => set({ displayHelp }),
  setQuery: (query) => set({ query }),
  setDisableEmptySearchResults: (disableEmptySearchResults) => set({ disableEmptySearchResults }),
  setItem: (key, item) => {
    registry.set(key, item);
  },
  getItem: (key) => registry.get(key),
}));

export function currentPageOf(state: Pick<PaletteState, "pages">): Page {
  return state.pages[state.pages.length - 1];
}

export function useCurrentPage(): Page {
  return usePaletteStore((state) => currentPageOf(state));
}

// Tests start every case from a fresh palette.
export function resetPaletteForTests() {
  registry.clear();
  usePaletteStore.getState().resetPalette();
  usePaletteStore.setState({ displayHelp: false });
}

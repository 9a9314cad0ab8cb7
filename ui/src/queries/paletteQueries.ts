import { queryOptions } from "@tanstack/react-query";
import { backendApi } from "@/bridge/backendApi";
import type { PullRequest, PullRequestFilter, Repository, Workflows } from "@/lib/types";
import {
  pullRequestItem,
  repositoryItem,
  usePaletteStore,
} from "@/views/palette/paletteStore";

function registerLater(register: (setItem: ReturnType<typeof usePaletteStore.getState>["setItem"]) => void) {
  // Registered in a microtask, so the registry is filled before the next user action.
  queueMicrotask(() => register(usePaletteStore.getState().setItem));
}

function present<T>(nodes: (T | null)[] | null | undefined): T[] {
  return (nodes ?? []).filter((node): node is T => node != null);
}

export function homepageQuery() {
  return queryOptions({
    queryKey: ["homepage"],
    queryFn: async () => {
      const response = await backendApi.homepage();
      const viewer = response.data?.viewer;
      const pullRequests = present(viewer?.pullRequests?.nodes);
      const repositories = present(viewer?.topRepositories?.nodes);
      registerLater((setItem) => {
        for (const pr of pullRequests) setItem(pr.id, pullRequestItem(pr));
        for (const repo of repositories) setItem(repo.id, repositoryItem(repo));
      });
      return { pullRequests, repositories };
    },
  });
}

export interface PullRequestGroup {
  name: string;
  pullRequests: PullRequest[];
}

// Grouped by repository name, in the order the first pull request of each
// repository arrived; two repositories of one name share a group.
export function groupByRepositoryName(pullRequests: PullRequest[]): PullRequestGroup[] {
  const groups = new Map<string, PullRequestGroup>();
  for (const pr of pullRequests) {
    const name = pr.repository.name;
    let group = groups.get(name);
    if (!group) groups.set(name, (group = { name, pullRequests: [] }));
    group.pullRequests.push(pr);
  }
  return [...groups.values()];
}

export function pullRequestsQuery(filter: PullRequestFilter) {
  return queryOptions({
    queryKey: ["pull-requests", filter],
    queryFn: async () => {
      const response = await backendApi.findPullRequests(filter);
      const pullRequests = present(response.data?.search?.nodes).filter(
        (node): node is PullRequest & { __typename: "PullRequest" } => node.__typename === "PullRequest",
      );
      registerLater((setItem) => {
        for (const pr of pullRequests) setItem(pr.id, pullRequestItem(pr));
      });
      return groupByRepositoryName(pullRequests);
    },
  });
}

export function orgPageQuery(login: string, query: string) {
  return queryOptions({
    queryKey: ["orgPage", login, query],
    queryFn: async () => {
      const response = await backendApi.findRepositories({ owner: login, query });
      const repositories = present(response.data?.search?.nodes).filter(
        (node): node is Repository & { __typename: "Repository" } => node.__typename === "Repository",
      );
      registerLater((setItem) => {
        for (const repo of repositories) setItem(repo.id, repositoryItem(repo));
      });
      return repositories;
    },
  });
}

export interface RepositoryPageData {
  repository: Repository;
  workflows: Workflows;
}

export function repositoryQuery(id: string) {
  return queryOptions({
    queryKey: ["repository", id],
    queryFn: async (): Promise<RepositoryPageData | null> => {
      const item = usePaletteStore.getState().getItem(id);
      if (item?.kind !== "repo") return null;
      const repository = item.data;
      const response = await backendApi.findWorkflows({
        owner: repository.owner.login,
        repository: repository.name,
      });
      return { repository, workflows: response.data };
    },
  });
}

export function autoStartQuery() {
  return queryOptions({
    queryKey: ["settings"],
    queryFn: () => backendApi.isAutoStartEnabled(),
  });
}

// The token is read again every time it is shown.
export function tokenQuery() {
  return queryOptions({
    queryKey: ["get_token"],
    queryFn: () => backendApi.getToken(),
    staleTime: 0,
  });
}

// The records the backend sends, with the keys it writes.

export type Theme = "system" | "light" | "dark";

export interface Settings {
  theme: Theme;
  globalShortcut: string;
  autoUpdate: boolean;
  displayRateLimit: boolean;
  monitorPullRequests: boolean;
  monitorInterval: number;
}

export type SettingChanged = Partial<Settings>;

// Whether the settings offer to set the shortcut up in the desktop's own keybindings
// (GNOME without a global shortcut for applications), and whether it is set up.
export interface DesktopShortcut {
  offered: boolean;
  setUp: boolean;
}

export interface RateLimit {
  limit: number;
  remaining: number;
  reset: number;
  used: number;
}

export interface ResponseMetadata {
  rate_limit: RateLimit;
  token_expiration: string | null;
}

export interface ApiResponse<T> {
  metadata: ResponseMetadata;
  data: T | null;
  errors: string[] | null;
}

export interface RestResponse<T> {
  metadata: ResponseMetadata;
  data: T;
}

export type StatusState = "ERROR" | "EXPECTED" | "FAILURE" | "PENDING" | "SUCCESS" | (string & {});
export type Mergeable = "CONFLICTING" | "MERGEABLE" | "UNKNOWN" | (string & {});
export type PullRequestState = "CLOSED" | "MERGED" | "OPEN" | (string & {});
export type ReviewDecision = "APPROVED" | "CHANGES_REQUESTED" | "REVIEW_REQUIRED" | (string & {});

export interface StatusContext {
  state: StatusState;
  context: string;
  description: string | null;
  targetUrl: string | null;
}

export interface StatusCheckRollup {
  state: StatusState;
  commit: { status: { state: StatusState; contexts: StatusContext[] } | null } | null;
}

export interface Actor {
  login: string;
  url: string;
  avatarUrl: string;
  __typename: "Bot" | "EnterpriseUserAccount" | "Mannequin" | "Organization" | "User";
}

export interface PullRequest {
  id: string;
  number: number;
  title: string;
  url: string;
  isDraft: boolean;
  isInMergeQueue: boolean;
  mergeable: Mergeable;
  state: PullRequestState;
  reviewDecision: ReviewDecision | null;
  totalCommentsCount: number | null;
  statusCheckRollup: StatusCheckRollup | null;
  autoMergeRequest: { enabledAt: string | null } | null;
  author: Actor | null;
  repository: {
    owner: { login: string; __typename: "Organization" | "User" };
    name: string;
    url: string;
  };
  baseRefName: string;
  headRefName: string;
  createdAt: string;
  mergedAt: string | null;
}

export interface Repository {
  id: string;
  name: string;
  url: string;
  isPrivate: boolean;
  isInOrganization: boolean;
  stargazerCount: number;
  pullRequests: { totalCount: number };
  hasIssuesEnabled: boolean;
  hasDiscussionsEnabled: boolean;
  hasProjectsEnabled: boolean;
  hasWikiEnabled: boolean;
  homepageUrl: string | null;
  issues: { totalCount: number };
  discussions: { totalCount: number };
  owner: { login: string; avatarUrl: string; __typename: "Organization" | "User" };
}

export interface Organization {
  login: string;
  name: string | null;
  avatarUrl: string;
  url: string;
}

export interface ViewerProfile {
  login: string;
  avatarUrl: string;
  email: string;
  url: string;
  organizations: { nodes: (Organization | null)[] | null };
  tokenExpireAt: string | null;
}

export type NodeList<T> = { nodes: (T | null)[] | null };

export interface HomepageData {
  viewer: {
    pullRequests: NodeList<PullRequest>;
    topRepositories: NodeList<Repository>;
  };
}

// Search results are tagged; only the member the search asked for carries its record.
export type SearchNode<Name extends string, T> =
  | ({ __typename: Name } & T)
  | { __typename: Exclude<SearchTypename, Name> };

export type SearchTypename =
  | "App"
  | "Discussion"
  | "Issue"
  | "MarketplaceListing"
  | "Organization"
  | "PullRequest"
  | "Repository"
  | "User";

export interface SearchPullRequestData {
  search: NodeList<SearchNode<"PullRequest", PullRequest>>;
}

export interface FindRepositoriesData {
  search: NodeList<SearchNode<"Repository", Repository>>;
}

export interface Workflow {
  id: number;
  node_id: string;
  name: string;
  path: string;
  state: string;
  created_at: string;
  updated_at: string;
  url: string;
  html_url: string;
  badge_url: string;
}

export interface Workflows {
  total_count: number;
  workflows: Workflow[];
}

export type PullRequestFilter = "reviewRequested" | "mentionned";

export interface FindRepositoriesRequest {
  owner: string;
  query: string;
}

export interface FindWorkflowsRequest {
  owner: string;
  repository: string;
}

export interface TokenInfo {
  value: string;
  expire_at: string | null;
}

export interface NewFeedback {
  kind: string;
  email: string;
  body: string;
}

export interface AuthMessage {
  msg: string | null;
  ok: boolean;
}

export interface UpdateInstalled {
  body: string | null;
  current_version: string;
  version: string;
  date: string | null;
}

export type View = "palette" | "setup" | "settings";

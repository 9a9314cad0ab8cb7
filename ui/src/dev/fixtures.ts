// Invented people, organizations and code for the browser harness and tests.
import type {
  Organization,
  PullRequest,
  Repository,
  ViewerProfile,
} from "@/lib/types";

const PALETTE = ["#7c3aed", "#db2777", "#0891b2", "#16a34a", "#ea580c", "#4f46e5", "#be123c", "#0d9488"];

// Avatars are drawn locally: the harness never reaches the network.
export function avatar(seed: string): string {
  let hash = 0;
  for (const char of seed) hash = (hash * 31 + char.charCodeAt(0)) >>> 0;
  const colour = PALETTE[hash % PALETTE.length];
  const letter = seed.charAt(0).toUpperCase();
  const svg = `<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 40 40"><rect width="40" height="40" fill="${colour}"/><text x="20" y="27" font-family="sans-serif" font-size="20" font-weight="700" fill="white" text-anchor="middle">${letter}</text></svg>`;
  return `data:image/svg+xml,${encodeURIComponent(svg)}`;
}

const WEB = "https://github.com";

export function organization(login: string, name: string | null): Organization {
  return { login, name, avatarUrl: avatar(login), url: `${WEB}/${login}` };
}

export const ORGANIZATIONS: Organization[] = [
  organization("fernhill-labs", "Fernhill Labs"),
  organization("quillwork", "Quillwork"),
  organization("tidepool-oss", ""),
];

export const VIEWER = "tovah-quist";

export function profile(organizations: Organization[] = ORGANIZATIONS): ViewerProfile {
  return {
    login: VIEWER,
    avatarUrl: avatar(VIEWER),
    email: "tovah@quist.example",
    url: `${WEB}/${VIEWER}`,
    organizations: { nodes: organizations },
    tokenExpireAt: "2027-03-01 09:30:00 UTC",
  };
}

let nextId = 1;
function nodeId(prefix: string) {
  return `${prefix}_kw${(nextId++).toString(36).padStart(6, "0")}`;
}

export function repository(owner: string, name: string, overrides: Partial<Repository> = {}): Repository {
  const inOrg = owner !== VIEWER;
  return {
    id: nodeId("R"),
    name,
    url: `${WEB}/${owner}/${name}`,
    isPrivate: false,
    isInOrganization: inOrg,
    stargazerCount: (name.length * 37) % 900,
    pullRequests: { totalCount: name.length % 7 },
    hasIssuesEnabled: true,
    hasDiscussionsEnabled: false,
    hasProjectsEnabled: true,
    hasWikiEnabled: true,
    homepageUrl: null,
    issues: { totalCount: (name.length * 3) % 23 },
    discussions: { totalCount: 0 },
    owner: { login: owner, avatarUrl: avatar(owner), __typename: inOrg ? "Organization" : "User" },
    ...overrides,
  };
}

export function pullRequest(
  repo: { owner: string; name: string },
  number: number,
  title: string,
  overrides: Partial<PullRequest> = {},
  author = VIEWER,
): PullRequest {
  return {
    id: nodeId("PR"),
    number,
    title,
    url: `${WEB}/${repo.owner}/${repo.name}/pull/${number}`,
    isDraft: false,
    isInMergeQueue: false,
    mergeable: "MERGEABLE",
    state: "OPEN",
    reviewDecision: "REVIEW_REQUIRED",
    totalCommentsCount: number % 5,
    statusCheckRollup: { state: "SUCCESS", commit: null },
    autoMergeRequest: null,
    author: { login: author, url: `${WEB}/${author}`, avatarUrl: avatar(author), __typename: "User" },
    repository: {
      owner: { login: repo.owner, __typename: repo.owner === VIEWER ? "User" : "Organization" },
      name: repo.name,
      url: `${WEB}/${repo.owner}/${repo.name}`,
    },
    baseRefName: "main",
    headRefName: `topic/${number}`,
    createdAt: "2026-12-01T10:15:00Z",
    mergedAt: null,
    ...overrides,
  };
}

const ATLAS = { owner: "fernhill-labs", name: "atlas-router" };
const LOOM = { owner: "fernhill-labs", name: "loom" };
const KETTLE = { owner: VIEWER, name: "kettle" };
const INKWELL = { owner: "quillwork", name: "inkwell" };
// Same name, different owner: one group on the pull-request pages.
const FORKED_LOOM = { owner: "quillwork", name: "loom" };

export function viewerPullRequests(): PullRequest[] {
  return [
    pullRequest(ATLAS, 412, "Retry idempotent upstream calls with jitter", {
      statusCheckRollup: { state: "PENDING", commit: null },
    }),
    pullRequest(ATLAS, 409, "Drop the legacy YAML route loader", {
      reviewDecision: "APPROVED",
    }),
    pullRequest(LOOM, 88, "Draft: stream large artifacts to disk", { isDraft: true, reviewDecision: null }),
    pullRequest(KETTLE, 23, "Teach the brew timer about altitude", {
      statusCheckRollup: { state: "FAILURE", commit: null },
      reviewDecision: "CHANGES_REQUESTED",
    }),
    pullRequest(INKWELL, 301, "Fix ligature spacing in the PDF exporter", {
      mergeable: "CONFLICTING",
      reviewDecision: null,
    }),
    pullRequest(KETTLE, 21, "Bump the toolchain to the winter release", {
      mergeable: "UNKNOWN",
      statusCheckRollup: null,
      reviewDecision: null,
    }),
  ];
}

export function topRepositories(): Repository[] {
  return [
    repository("fernhill-labs", "atlas-router", { stargazerCount: 842, hasDiscussionsEnabled: true, discussions: { totalCount: 12 } }),
    repository("fernhill-labs", "loom", { isPrivate: true, hasWikiEnabled: false }),
    repository(VIEWER, "kettle", { stargazerCount: 57 }),
    repository(VIEWER, "dotfiles", { isPrivate: true, hasIssuesEnabled: false, hasProjectsEnabled: false, stargazerCount: 3 }),
    repository("quillwork", "inkwell", { stargazerCount: 1290 }),
  ];
}

export function reviewRequests(): PullRequest[] {
  return [
    pullRequest(LOOM, 91, "Parallelise the checksum pass", { reviewDecision: "CHANGES_REQUESTED" }, "ines-okafor"),
    pullRequest(ATLAS, 415, "Add per-tenant rate limits", { mergeable: "CONFLICTING" }, "bram-velde"),
    pullRequest(FORKED_LOOM, 7, "Port the loom scheduler to the new queue", { isInMergeQueue: true }, "yusuf-haddad"),
    pullRequest(INKWELL, 305, "Kerning tables for variable fonts", { state: "MERGED", reviewDecision: "APPROVED" }, "ines-okafor"),
  ];
}

export function organizationRepositories(owner: string): Repository[] {
  const names: Record<string, string[]> = {
    "fernhill-labs": ["atlas-router", "loom", "trellis", "compass-ui", "wayfinder", "fernhill.github.io"],
    quillwork: ["inkwell", "loom", "nib", "margin-notes"],
    "tidepool-oss": ["tidepool", "reef-cli"],
  };
  return (names[owner] ?? []).map((name, index) =>
    repository(owner, name, { isPrivate: index % 3 === 1, stargazerCount: 40 * (index + 1) }),
  );
}

// Many rows for the keystroke benchmark.
export function manyPullRequests(count: number): PullRequest[] {
  const verbs = ["Fix", "Add", "Refactor", "Document", "Remove", "Speed up", "Test", "Rename"];
  const things = ["cache eviction", "login banner", "retry budget", "tree walker", "export dialog", "queue metrics", "font loader", "config parser"];
  return Array.from({ length: count }, (_, index) =>
    pullRequest(
      { owner: index % 2 ? "fernhill-labs" : "quillwork", name: `service-${index % 40}` },
      1000 + index,
      `${verbs[index % verbs.length]} ${things[(index * 7) % things.length]} #${index}`,
      { reviewDecision: index % 3 ? "APPROVED" : null },
    ),
  );
}

export function manyRepositories(count: number): Repository[] {
  return Array.from({ length: count }, (_, index) => repository(index % 2 ? "fernhill-labs" : VIEWER, `project-${index}`));
}

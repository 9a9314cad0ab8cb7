// A stand-in for the desktop shell's window.revlane: answers every command
// with invented data and can emit events, so the page runs in a browser.
import type { RevlaneShell } from "@/bridge/globals";
import { DEFAULT_SETTINGS } from "@/state/pageState";
import type { ApiResponse, PullRequest, Repository, Settings } from "@/lib/types";
import {
  ORGANIZATIONS,
  manyPullRequests,
  manyRepositories,
  organizationRepositories,
  profile,
  reviewRequests,
  topRepositories,
  viewerPullRequests,
} from "./fixtures";

export interface FakeConfig {
  // Delay before every answer, in milliseconds.
  latencyMs?: number;
  // "none" signs in a user without organizations.
  organizations?: "default" | "none";
  // "empty" makes the "mentionned" search return nothing.
  mentioned?: "default" | "empty";
  // Replaces the home page's lists with this many pull requests and repositories each.
  manyItems?: number;
  // Opening a URL fails.
  failOpenUrl?: boolean;
  // The stored token's expiry as the backend reports it; null for a token that does not expire.
  tokenExpiry?: string | null;
}

// Tokens the fake accepts look like GitHub's; anything else is refused the way
// GitHub refuses a bad token.
const TOKEN_SHAPE = /^(ghp_|github_pat_)[\w-]+$/;
const MODIFIER_NAMES = new Set(["shift", "ctrl", "cmd", "alt"]);

// A rough stand-in for the shortcut parser: modifiers first, then one key.
function shortcutProblem(text: string): string | null {
  const parts = text.split("+");
  const key = parts.pop() ?? "";
  if (parts.some((part) => !MODIFIER_NAMES.has(part.toLowerCase()))) return `unknown modifier in \`${text}\``;
  if (key === "" || MODIFIER_NAMES.has(key.toLowerCase())) return `no key in \`${text}\``;
  return null;
}

export interface FakeCall {
  name: string;
  args: Record<string, unknown>;
  at: number;
}

type Responder = (args: Record<string, unknown>) => unknown;
// An override may hand a call on to the usual answer, with the same or other arguments.
type Override = (args: Record<string, unknown>, usual: (args?: Record<string, unknown>) => unknown) => unknown;

const metadata = {
  rate_limit: { limit: 5000, remaining: 4870, reset: 1781000000, used: 130 },
  token_expiration: null,
};

function api<T>(data: T): ApiResponse<T> {
  return { metadata, data, errors: null };
}

function tagged<T extends object>(typename: string, nodes: T[]) {
  return nodes.map((node) => ({ __typename: typename, ...node }));
}

export function createFakeRevlane(config: FakeConfig = {}) {
  const calls: FakeCall[] = [];
  const opened: string[] = [];
  const listeners = new Map<string, Set<(payload: unknown) => void>>();
  const overrides = new Map<string, Override>();
  // Commands whose answers wait until the test releases them.
  const held = new Map<string, { released: Promise<void>; release: () => void }>();
  const subscriptions = new Map<string, number>();
  let hidden = 0;
  let settings: Settings = { ...DEFAULT_SETTINGS };
  let autostart = false;
  let token = "ghp_harness-token-not-real";

  const homePullRequests: PullRequest[] = config.manyItems ? manyPullRequests(config.manyItems) : viewerPullRequests();
  const homeRepositories: Repository[] = config.manyItems ? manyRepositories(config.manyItems) : topRepositories();
  const requested = reviewRequests();
  const mentioned = config.mentioned === "empty" ? [] : reviewRequests().slice(0, 2);
  const orgRepositories = new Map<string, Repository[]>();
  const knownRepositories = new Map<string, number>();
  homeRepositories.forEach((repo, index) => knownRepositories.set(`${repo.owner.login}/${repo.name}`, index % 2 ? 0 : 3));

  const responders: Record<string, Responder> = {
    is_authenticated: () => profile(config.organizations === "none" ? [] : ORGANIZATIONS),
    authenticate: (args) => {
      if (typeof args.token !== "string" || !TOKEN_SHAPE.test(args.token)) throw "invalid request:  Bad credentials";
      token = args.token;
      return profile();
    },
    homepage: () =>
      api({
        viewer: {
          pullRequests: { nodes: [...homePullRequests, null] },
          topRepositories: { nodes: homeRepositories },
        },
      }),
    find_pull_requests: ({ filter }) => {
      const list = filter === "reviewRequested" ? requested : filter === "mentionned" ? mentioned : null;
      if (!list) throw `unknown variant \`${String(filter)}\`, expected \`reviewRequested\` or \`mentionned\``;
      return api({ search: { nodes: [...tagged("PullRequest", list), { __typename: "Issue" }, null] } });
    },
    find_repositories: ({ params }) => {
      const { owner, query } = params as { owner: string; query: string };
      if (!orgRepositories.has(owner)) orgRepositories.set(owner, organizationRepositories(owner));
      const found = orgRepositories.get(owner)!.filter((repo) => repo.name.includes(query.trim().toLowerCase()));
      return api({ search: { nodes: tagged("Repository", found) } });
    },
    find_workflows: ({ params }) => {
      const { owner, repository } = params as { owner: string; repository: string };
      const count = knownRepositories.get(`${owner}/${repository}`) ?? (repository.length % 2 ? 2 : 0);
      return {
        metadata,
        data: {
          total_count: count,
          workflows: Array.from({ length: count }, (_, index) => ({
            id: 9000 + index,
            node_id: `W_kw${index}`,
            name: index ? "Release" : "CI",
            path: `.github/workflows/${index ? "release" : "ci"}.yml`,
            state: "active",
            created_at: "2026-01-10T08:00:00.000Z",
            updated_at: "2026-11-02T16:20:00.000Z",
            url: `https://api.github.com/repos/${owner}/${repository}/actions/workflows/${9000 + index}`,
            html_url: `https://github.com/${owner}/${repository}/actions`,
            badge_url: `https://github.com/${owner}/${repository}/workflows/CI/badge.svg`,
          })),
        },
      };
    },
    is_autostart_enabled: () => autostart,
    enable_autostart: () => void (autostart = true),
    disable_autostart: () => void (autostart = false),
    show_window: () => null,
    start_oauth_flow: () => null,
    extract_workflow_variables: () => ({ metadata, data: [] }),
    run_workflow: () => null,
    update_setting: ({ params }) => {
      settings = { ...settings, ...(params as Partial<Settings>) };
      return null;
    },
    get_settings: () => settings,
    monitor_review_requested: () => null,
    stop_monitoring: () => null,
    replace_global_shortcut: ({ params }) => {
      const problem = shortcutProblem(String(params));
      if (problem) throw `invalid shortcut: ${problem}`;
      settings = { ...settings, globalShortcut: String(params) };
      return null;
    },
    get_desktop_shortcut: () => ({ offered: false, setUp: false }),
    set_up_desktop_shortcut: () => null,
    get_token: () => ({ value: token, expire_at: config.tokenExpiry === undefined ? "2027-03-01 09:30:00 UTC" : config.tokenExpiry }),
    restart_app: () => null,
    delete_token: () => null,
    notification_ask_permissions: () => null,
    submit_feedback: () => null,
    check_for_update: () => null,
  };

  const wait = () => new Promise((resolve) => setTimeout(resolve, config.latencyMs ?? 30));

  const shell: RevlaneShell = {
    async invoke(name, args) {
      const record = { name, args: args as Record<string, unknown>, at: performance.now() };
      calls.push(record);
      await wait();
      await held.get(name)?.released;
      const usual = (args: Record<string, unknown> = record.args) => {
        const responder = responders[name];
        if (!responder) throw `unknown command ${name}`;
        return responder(args);
      };
      const override = overrides.get(name);
      return override ? override(record.args, usual) : usual();
    },
    async listen(event, handler) {
      subscriptions.set(event, (subscriptions.get(event) ?? 0) + 1);
      let set = listeners.get(event);
      if (!set) listeners.set(event, (set = new Set()));
      set.add(handler);
      return () => void set.delete(handler);
    },
    async openUrl(url) {
      opened.push(url);
      await wait();
      if (config.failOpenUrl) throw "no handler for this address";
    },
    async hideWindow() {
      hidden += 1;
    },
  };

  const control = {
    config,
    calls,
    opened,
    get hidden() {
      return hidden;
    },
    callsOf: (name: string) => calls.filter((call) => call.name === name),
    emit(event: string, payload?: unknown) {
      for (const handler of listeners.get(event) ?? []) handler(payload);
    },
    listenerCount: (event: string) => listeners.get(event)?.size ?? 0,
    // How many times the page subscribed to the event, ended subscriptions included.
    subscriptionCount: (event: string) => subscriptions.get(event) ?? 0,
    respond(name: string, override: Override) {
      overrides.set(name, override);
    },
    hold(name: string) {
      if (held.has(name)) return;
      let release = () => {};
      const released = new Promise<void>((resolve) => (release = resolve));
      held.set(name, { released, release });
    },
    release(name: string) {
      held.get(name)?.release();
      held.delete(name);
    },
  };

  return { shell, control };
}

export type FakeControl = ReturnType<typeof createFakeRevlane>["control"];

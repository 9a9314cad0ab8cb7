"""The demo data set: a small made-up GitHub world for `make demo`.

Three organizations and a personal account, repositories with every section the
palette offers, pull requests in every state, code to search, and review requests
that arrive while the demo runs so that desktop notifications appear. Every address
points back at the stand-in, which serves a plain page for each of them, so the demo
never reaches the internet. People, organizations and code are invented.

The stand-in loads this file with `--data-set demo`; without that flag nothing here
changes what it answers.
"""

import html
import threading
import time
from urllib.parse import parse_qsl, quote, unquote

VIEWER = "rin-castellanos"

# login -> (display name or None, avatar colour)
ORGANIZATIONS = {
    "harborline": ("Harborline", "#0e7490"),
    "meadow-data": ("Meadow Data", "#15803d"),
    "kestrel-oss": (None, "#b45309"),
}

PEOPLE = {
    VIEWER: "#7c3aed", "tomas-varga": "#be123c", "amara-osei": "#0369a1", "lena-fischer": "#4d7c0f",
    "kenji-mori": "#a16207", "sofia-marin": "#9d174d", "dependabot": "#1d4ed8", "noor-haddad": "#0f766e",
    "felix-brandt": "#6d28d9", "priya-raman": "#c2410c",
}

# (owner, name, stars, private, issues, discussions, projects, wiki, homepage,
#  open issues, discussions, workflows)
REPOSITORIES = [
    ("harborline", "dispatch-api", 412, False, True, True, True, True, "https://dispatch.harborline.example",
     87, 12, ["CI", "Deploy", "Nightly load test"]),
    ("harborline", "harbor-web", 256, False, True, False, True, False, None, 41, 0, ["CI", "Preview"]),
    ("harborline", "route-planner", 98, True, True, False, True, False, None, 23, 0, ["CI"]),
    ("harborline", "infra-terraform", 12, True, True, False, False, False, None, 6, 0, ["Plan", "Apply"]),
    ("harborline", "design-system", 173, False, True, True, False, True, "https://design.harborline.example",
     19, 5, []),
    ("meadow-data", "meadowdb", 2840, False, True, True, True, True, "https://meadowdb.example",
     214, 96, ["CI", "Release", "Fuzz"]),
    ("meadow-data", "meadow-cli", 530, False, True, True, False, False, None, 33, 8, ["CI", "Release"]),
    ("meadow-data", "ingest-workers", 61, True, True, False, True, False, None, 14, 0, ["CI"]),
    ("meadow-data", "docs", 44, False, True, False, False, False, "https://docs.meadowdb.example", 9, 0,
     ["Publish"]),
    ("kestrel-oss", "kestrel", 7310, False, True, True, True, True, "https://kestrel.example", 402, 188,
     ["CI", "Release", "Benchmarks", "CodeQL"]),
    ("kestrel-oss", "kestrel-plugins", 644, False, True, True, False, False, None, 57, 21, ["CI"]),
    ("kestrel-oss", "homebrew-tap", 31, False, False, False, False, False, None, 0, 0, ["Bump formula"]),
    (VIEWER, "dotfiles", 22, False, True, False, False, False, None, 1, 0, []),
    (VIEWER, "talk-notes", 3, True, False, False, False, False, None, 0, 0, []),
]

TOP_REPOSITORIES = ["harborline/dispatch-api", "meadow-data/meadowdb", "kestrel-oss/kestrel",
                    "harborline/harbor-web", "meadow-data/meadow-cli", VIEWER + "/dotfiles"]


def checks(state, *contexts):
    """A status-check rollup: `contexts` are (state, name) pairs."""
    if state is None:
        return None
    return {"state": state, "commit": {"status": {"state": state, "contexts": [
        {"state": s, "context": name, "description": {"SUCCESS": "Build finished", "FAILURE": "Build failed",
                                                       "PENDING": "Build started", "ERROR": "Runner lost"}[s],
         "targetUrl": None} for s, name in contexts]}}}


PASSING = ("SUCCESS", ("SUCCESS", "ci/build"), ("SUCCESS", "ci/test"), ("SUCCESS", "ci/lint"))
FAILING = ("FAILURE", ("SUCCESS", "ci/build"), ("FAILURE", "ci/test"), ("SUCCESS", "ci/lint"))
PENDING = ("PENDING", ("SUCCESS", "ci/lint"), ("PENDING", "ci/build"), ("PENDING", "ci/test"))
ERRORED = ("ERROR", ("ERROR", "ci/build"), ("SUCCESS", "ci/lint"))
NO_CHECKS = (None,)

# Pull requests: repository, number, title, author, state, draft, checks, review decision,
# mergeable, comments, created, merged, in merge queue, auto-merge.
# The viewer's own pull requests (the home page).
MINE = [
    ("harborline/dispatch-api", 1184, "Batch carrier webhooks per shipment", VIEWER, "OPEN", False, PASSING,
     "APPROVED", "MERGEABLE", 6, "2026-12-11T09:12:00Z", None, False, True),
    ("harborline/dispatch-api", 1179, "Retry label printing when the carrier times out", VIEWER, "OPEN", False,
     PENDING, "REVIEW_REQUIRED", "MERGEABLE", 2, "2026-12-12T14:40:00Z", None, False, False),
    ("meadow-data/meadowdb", 3307, "Compact tombstones during background merges", VIEWER, "OPEN", False, FAILING,
     "CHANGES_REQUESTED", "MERGEABLE", 14, "2026-12-06T16:05:00Z", None, False, False),
    ("meadow-data/meadowdb", 3321, "Sketch: columnar page cache", VIEWER, "OPEN", True, NO_CHECKS, None,
     "UNKNOWN", 0, "2026-12-14T08:30:00Z", None, False, False),
    ("harborline/harbor-web", 902, "Show ETA ranges on the tracking page", VIEWER, "OPEN", False, PASSING,
     "APPROVED", "CONFLICTING", 4, "2026-12-09T11:20:00Z", None, False, False),
    ("kestrel-oss/kestrel", 5120, "Document the plugin lifecycle hooks", VIEWER, "OPEN", False, PASSING,
     "APPROVED", "MERGEABLE", 3, "2026-12-13T17:45:00Z", None, True, False),
    ("meadow-data/meadow-cli", 418, "Add --json to `meadow status`", VIEWER, "MERGED", False, PASSING,
     "APPROVED", "UNKNOWN", 5, "2026-12-02T10:00:00Z", "2026-12-04T15:22:00Z", False, False),
    ("harborline/route-planner", 276, "Prefer toll-free legs when the detour is short", VIEWER, "CLOSED", False,
     ERRORED, "REVIEW_REQUIRED", "UNKNOWN", 9, "2026-11-28T13:10:00Z", None, False, False),
    (VIEWER + "/dotfiles", 12, "Switch the prompt to starship", VIEWER, "OPEN", False, NO_CHECKS, None,
     "MERGEABLE", 0, "2026-11-30T21:02:00Z", None, False, False),
]

# Review requests waiting when the demo starts.
REVIEW_REQUESTED = [
    ("harborline/dispatch-api", 1186, "Rate-limit the public tracking endpoint", "tomas-varga", "OPEN", False,
     PASSING, "REVIEW_REQUIRED", "MERGEABLE", 1, "2026-12-14T10:02:00Z", None, False, False),
    ("harborline/dispatch-api", 1183, "Move customs forms to the document service", "amara-osei", "OPEN", False,
     PENDING, "REVIEW_REQUIRED", "MERGEABLE", 7, "2026-12-13T15:31:00Z", None, False, False),
    ("meadow-data/meadowdb", 3315, "Bound the WAL replay memory", "kenji-mori", "OPEN", False, FAILING,
     "CHANGES_REQUESTED", "MERGEABLE", 11, "2026-12-12T07:55:00Z", None, False, False),
    ("kestrel-oss/kestrel", 5117, "Bump tokio from 1.41 to 1.42", "dependabot", "OPEN", False, PASSING,
     "REVIEW_REQUIRED", "MERGEABLE", 0, "2026-12-14T06:00:00Z", None, False, True),
]

# Review requests that arrive while the demo runs, in this order.
ARRIVING = [
    ("harborline/harbor-web", 907, "Keyboard navigation for the shipment table", "lena-fischer", PENDING),
    ("meadow-data/meadow-cli", 421, "Shell completions for fish and nushell", "sofia-marin", PASSING),
    ("kestrel-oss/kestrel-plugins", 388, "Add an S3 object-lock plugin", "noor-haddad", PASSING),
    ("meadow-data/meadowdb", 3324, "Fix off-by-one in range tombstone seek", "kenji-mori", FAILING),
    ("harborline/infra-terraform", 64, "Split the staging VPC per region", "felix-brandt", PENDING),
    ("kestrel-oss/kestrel", 5125, "Stream request bodies larger than 2 GiB", "priya-raman", PASSING),
]

# Pull requests that mention the viewer.
MENTIONING = [
    ("harborline/design-system", 233, "Tokens for the dark theme's focus rings", "sofia-marin", "OPEN", False,
     PASSING, "APPROVED", "MERGEABLE", 8, "2026-12-10T12:00:00Z", None, False, False),
    ("kestrel-oss/kestrel", 5098, "RFC: drop the legacy config loader", "felix-brandt", "OPEN", True,
     NO_CHECKS, None, "UNKNOWN", 31, "2026-12-01T09:00:00Z", None, False, False),
    ("meadow-data/ingest-workers", 140, "Backpressure for the Kafka consumer", "amara-osei", "OPEN", False,
     PENDING, "REVIEW_REQUIRED", "CONFLICTING", 5, "2026-12-11T18:30:00Z", None, False, False),
]

# Code the web search finds: repository, path, lines.
CODE = [
    ("harborline/dispatch-api", "src/carriers/webhooks.py", [
        "def batch_webhooks(shipment, events):", "    # one call per shipment, not per event",
        "    return carrier_client.post_batch(shipment.carrier, events, timeout=RETRY_TIMEOUT)"]),
    ("harborline/dispatch-api", "src/tracking/rate_limit.py", [
        "PUBLIC_TRACKING_LIMIT = 120  # requests per minute and address",
        "def rate_limit(request):", "    return bucket_for(request.remote_addr).take()"]),
    ("harborline/harbor-web", "src/components/ShipmentTable.tsx", [
        "export function ShipmentTable({ shipments }: Props) {",
        "  const { focused, onKeyDown } = useRovingFocus(shipments.length);",
        "  return <table onKeyDown={onKeyDown}>...</table>;"]),
    ("harborline/route-planner", "planner/legs.go", [
        "func preferTollFree(legs []Leg, maxDetour time.Duration) []Leg {",
        "\t// a toll-free detour wins when it costs less than maxDetour"]),
    ("meadow-data/meadowdb", "src/storage/wal.rs", [
        "pub fn replay(wal: &mut Wal, budget: MemoryBudget) -> Result<Replayed> {",
        "    let mut batch = Vec::with_capacity(budget.batch_len());",
        "    // the retry timeout is not applied to local replay"]),
    ("meadow-data/meadowdb", "src/storage/tombstone.rs", [
        "impl RangeTombstone {", "    pub fn seek(&self, key: &[u8]) -> Option<usize> {"]),
    ("meadow-data/meadow-cli", "cmd/status.go", [
        "cmd.Flags().BoolVar(&asJSON, \"json\", false, \"print the status as JSON\")",
        "func printStatus(w io.Writer, s Status, asJSON bool) error {"]),
    ("kestrel-oss/kestrel", "crates/server/src/body.rs", [
        "/// Bodies larger than this are streamed to a temporary file.",
        "pub const STREAM_THRESHOLD: u64 = 2 * 1024 * 1024 * 1024;",
        "pub async fn read_body(req: Request, timeout: Duration) -> Result<Body> {"]),
    ("kestrel-oss/kestrel", "docs/plugins/lifecycle.md", [
        "# Plugin lifecycle", "Every plugin gets `on_load`, `on_request` and `on_unload` hooks."]),
    ("kestrel-oss/kestrel-plugins", "s3-object-lock/src/lib.rs", [
        "pub struct ObjectLock { retention: Duration, mode: RetentionMode }",
        "impl Plugin for ObjectLock {"]),
]


class DemoDataSet:
    """Answers the GraphQL operations, the workflow lists and the web pages for the demo
    world, with review requests arriving every `interval` seconds after start."""

    def __init__(self, base_url, json_answer, interval=45.0, first_arrival=None):
        self.base = base_url.rstrip("/")
        self.json_answer = json_answer
        self.interval = float(interval)
        self.first_arrival = self.interval if first_arrival is None else float(first_arrival)
        self.started = time.monotonic()
        self.started_wall = time.time()
        self.lock = threading.Lock()
        self.released = 0  # arrivals released early through the control API

    # --- the world's records ---------------------------------------------------------

    def avatar(self, login):
        return f"{self.base}/avatars/{quote(login)}.svg"

    def repository(self, entry):
        (owner, name, stars, private, issues, discussions, projects, wiki, homepage, issue_count,
         discussion_count, _workflows) = entry
        in_org = owner in ORGANIZATIONS
        open_prs = sum(1 for pr in self.all_pull_requests() if pr["repository"]["name"] == name
                       and pr["repository"]["owner"]["login"] == owner and pr["state"] == "OPEN")
        return {
            "__typename": "Repository", "id": "R_demo_" + (owner + "_" + name).replace("-", "_"),
            "name": name, "url": f"{self.base}/{owner}/{name}", "isPrivate": private, "isInOrganization": in_org,
            "stargazerCount": stars, "pullRequests": {"totalCount": open_prs + stars % 17},
            "hasIssuesEnabled": issues, "hasDiscussionsEnabled": discussions, "hasProjectsEnabled": projects,
            "hasWikiEnabled": wiki, "homepageUrl": homepage, "issues": {"totalCount": issue_count},
            "discussions": {"totalCount": discussion_count},
            "owner": {"__typename": "Organization" if in_org else "User", "login": owner,
                      "avatarUrl": self.avatar(owner)},
        }

    def repositories(self):
        return [self.repository(entry) for entry in REPOSITORIES]

    def pull_request(self, entry):
        (full_name, number, title, author, state, draft, rollup, decision, mergeable, comments, created, merged,
         queued, auto_merge) = entry
        owner, name = full_name.split("/")
        return {
            "__typename": "PullRequest", "id": f"PR_demo_{owner}_{name}_{number}".replace("-", "_"),
            "number": number, "title": title, "url": f"{self.base}/{owner}/{name}/pull/{number}",
            "isDraft": draft, "isInMergeQueue": queued, "mergeable": mergeable, "state": state,
            "reviewDecision": decision, "totalCommentsCount": comments, "statusCheckRollup": checks(*rollup),
            "autoMergeRequest": {"enabledAt": "2026-12-14T12:00:00Z"} if auto_merge else None,
            "author": {"login": author, "url": f"{self.base}/{author}", "avatarUrl": self.avatar(author),
                       "__typename": "Bot" if author == "dependabot" else "User"},
            "repository": {"owner": {"login": owner,
                                     "__typename": "Organization" if owner in ORGANIZATIONS else "User"},
                           "name": name, "url": f"{self.base}/{owner}/{name}"},
            "baseRefName": "main", "headRefName": f"{author}/{number}-{title.lower().split()[0]}",
            "createdAt": created, "mergedAt": merged,
        }

    def arrivals_by_time(self):
        elapsed = time.monotonic() - self.started
        by_time = 0 if elapsed < self.first_arrival else 1 + int((elapsed - self.first_arrival) // self.interval)
        return min(len(ARRIVING), by_time)

    def arrived_count(self):
        with self.lock:
            return max(self.arrivals_by_time(), self.released)

    def arrived(self):
        # Opened just before the demo started: the timestamp stays the same on every answer.
        created = time.strftime("%Y-%m-%dT%H:%M:%SZ", time.gmtime(self.started_wall))
        return [(full_name, number, title, author, "OPEN", False, rollup, "REVIEW_REQUIRED", "MERGEABLE", 0, created,
                 None, False, False) for full_name, number, title, author, rollup in ARRIVING[:self.arrived_count()]]

    def review_requests(self):
        # The newest first, as GitHub's search sorts them.
        return [self.pull_request(e) for e in reversed(self.arrived())] + \
            [self.pull_request(e) for e in REVIEW_REQUESTED]

    def all_pull_requests(self):
        return [self.pull_request(e) for e in MINE + REVIEW_REQUESTED + MENTIONING] + \
            [self.pull_request(e) for e in self.arrived()]

    def find_pull_request(self, owner, name, number):
        for pr in self.all_pull_requests() + [self.pull_request(e) for e in self.upcoming()]:
            if pr["repository"]["owner"]["login"] == owner and pr["repository"]["name"] == name \
                    and pr["number"] == number:
                return pr
        return None

    def upcoming(self):
        return [(f, n, t, a, "OPEN", False, r, "REVIEW_REQUIRED", "MERGEABLE", 0, "2026-12-15T00:00:00Z", None,
                 False, False) for f, n, t, a, r in ARRIVING[self.arrived_count():]]

    # --- GraphQL ---------------------------------------------------------------------

    def graphql(self, request):
        operation = request.get("operationName")
        variables = (request.get("json") or {}).get("variables") or {}
        if operation == "UserProfile":
            return {"viewer": {
                "login": VIEWER, "avatarUrl": self.avatar(VIEWER), "email": "rin.castellanos@example.org",
                "url": f"{self.base}/{VIEWER}",
                "organizations": {"nodes": [{"__typename": "Organization", "login": login, "name": name,
                                             "avatarUrl": self.avatar(login), "url": f"{self.base}/{login}"}
                                            for login, (name, _) in ORGANIZATIONS.items()]}}}
        if operation == "Homepage":
            # The document asks for open pull requests only; the merged and closed ones
            # show on the repositories' pages.
            by_name = {r["owner"]["login"] + "/" + r["name"]: r for r in self.repositories()}
            mine = sorted((self.pull_request(e) for e in MINE if e[4] == "OPEN"), key=lambda pr: pr["createdAt"],
                          reverse=True)
            top = [by_name[n] for n in TOP_REPOSITORIES]
            return {"viewer": {"pullRequests": {"nodes": mine[:int(variables.get("pullRequestCount", len(mine)))]},
                               "topRepositories": {"nodes": top[:int(variables.get("topRepositoryCount", len(top)))]}}}
        if operation == "SearchPullRequest":
            query = str(variables.get("query", ""))
            if "review-requested:" + VIEWER in query.split():
                nodes = self.review_requests()
            elif "mentions:" + VIEWER in query.split():
                nodes = [self.pull_request(e) for e in MENTIONING]
            else:
                nodes = []
            return {"search": {"nodes": nodes}}
        if operation == "FindRepositories":
            words = str(variables.get("query", "")).split()
            owners = [w[4:] for w in words if w.startswith("org:")]
            text = " ".join(w for w in words if not w.startswith("org:") and w != "in:name").lower()
            nodes = [r for r in self.repositories()
                     if (not owners or r["owner"]["login"] in owners) and text in r["name"].lower()]
            nodes.sort(key=lambda r: -r["stargazerCount"])
            return {"search": {"nodes": nodes}}
        return None

    # --- the stand-in's hook -----------------------------------------------------------

    def answer(self, request):
        """(status, headers, body) for a request of the demo world, or None to leave it
        to the stand-in's own answers (OAuth, feedback, releases, control)."""
        method, path = request["method"], request["path"]
        if method == "POST" and path.endswith("/graphql"):
            data = self.graphql(request)
            if data is None:
                return self.json_answer(200, {"data": None, "errors": [
                    {"message": f"unknown operation {request.get('operationName')!r}"}]})
            return self.json_answer(200, {"data": data})
        parts = [unquote(p) for p in path.strip("/").split("/")]
        if method == "GET" and len(parts) == 5 and parts[0] == "repos" and parts[3:] == ["actions", "workflows"]:
            return self.workflows(parts[1], parts[2])
        if method == "GET" and parts[0] == "avatars" and len(parts) == 2 and parts[1].endswith(".svg"):
            return self.avatar_image(parts[1][:-4])
        if method == "GET" and parts[0] not in ("repos", "releases", "login", "api", "graphql"):
            return self.web_page(request, parts)
        return None

    def workflows(self, owner, name):
        for entry in REPOSITORIES:
            if entry[0] == owner and entry[1] == name:
                flows = [{"id": 9100 + i, "node_id": f"W_demo_{i}", "name": flow,
                          "path": f".github/workflows/{flow.lower().replace(' ', '-')}.yml", "state": "active",
                          "created_at": "2025-06-01T10:00:00.000Z", "updated_at": "2026-12-01T10:00:00.000Z",
                          "url": f"{self.base}/repos/{owner}/{name}/actions/workflows/{9100 + i}",
                          "html_url": f"{self.base}/{owner}/{name}/actions",
                          "badge_url": f"{self.base}/{owner}/{name}/workflows/badge.svg"}
                         for i, flow in enumerate(entry[11])]
                return self.json_answer(200, {"total_count": len(flows), "workflows": flows})
        return self.json_answer(404, {"message": "Not Found", "documentation_url": "https://docs.github.com/rest"})

    def avatar_image(self, login):
        colour = PEOPLE.get(login) or ORGANIZATIONS.get(login, (None, "#475569"))[1]
        initials = "".join(word[0] for word in login.split("-")[:2]).upper() or "?"
        svg = (f'<svg xmlns="http://www.w3.org/2000/svg" width="64" height="64" viewBox="0 0 64 64">'
               f'<rect width="64" height="64" rx="12" fill="{colour}"/>'
               f'<text x="32" y="41" font-family="sans-serif" font-size="26" font-weight="bold" fill="#fff" '
               f'text-anchor="middle">{html.escape(initials)}</text></svg>').encode("utf-8")
        return 200, [("Content-Type", "image/svg+xml"), ("Cache-Control", "max-age=3600")], svg

    def control(self, action, method):
        """`demo/arrive` (POST) releases the next review request now; `demo` (GET) tells
        how many arrived and how many are still to come."""
        if action == "demo/arrive" and method == "POST":
            with self.lock:
                self.released = min(len(ARRIVING), max(self.released, self.arrivals_by_time()) + 1)
        elif action != "demo" or method != "GET":
            return None
        arrived = self.arrived_count()
        return {"arrived": arrived, "waiting": len(ARRIVING) - arrived,
                "review_requests": len(REVIEW_REQUESTED) + arrived}

    # --- web pages -------------------------------------------------------------------

    def web_page(self, request, parts):
        query = dict(parse_qsl(request["target"].split("?", 1)[1])) if "?" in request["target"] else {}
        if parts == ["search"]:
            title, body = self.search_page(query.get("q", ""))
        elif len(parts) >= 4 and parts[2] == "pull" and parts[3].isdigit():
            pr = self.find_pull_request(parts[0], parts[1], int(parts[3]))
            if pr is None:
                return self.page(404, "Not found", "<p>There is no such pull request in the demo.</p>")
            title, body = self.pull_request_page(pr)
        elif len(parts) >= 2 and self.known_repository(parts[0], parts[1]):
            title, body = self.repository_page(parts[0], parts[1], parts[2] if len(parts) > 2 else None)
        elif len(parts) == 1 and (parts[0] in ORGANIZATIONS or parts[0] in PEOPLE):
            title, body = self.owner_page(parts[0])
        else:
            title = "Revlane demo"
            body = (f"<p>This page (<code>{html.escape(request['target'])}</code>) would be on GitHub; the demo's "
                    f"stand-in has nothing to show here.</p>")
        return self.page(200, title, body)

    def known_repository(self, owner, name):
        return any(e[0] == owner and e[1] == name for e in REPOSITORIES)

    def page(self, status, title, body):
        text = (f"<!doctype html><html lang=en><head><meta charset=utf-8><title>{html.escape(title)}</title>"
                "<style>body{font:15px/1.5 sans-serif;margin:0;background:#0d1117;color:#e6edf3}"
                "header{background:#161b22;padding:12px 24px;border-bottom:1px solid #30363d;color:#8b949e}"
                "main{max-width:900px;margin:24px auto;padding:0 24px}a{color:#58a6ff}"
                "li{margin:4px 0}code,pre{background:#161b22;border-radius:6px;padding:2px 6px}"
                "pre{padding:8px 12px;overflow:auto}mark{background:#bb800926;color:#e3b341}"
                ".pill{border:1px solid #30363d;border-radius:999px;padding:1px 8px;margin-right:6px}</style>"
                f"</head><body><header>Revlane demo: a local stand-in for GitHub on {html.escape(self.base)}"
                f"</header><main><h1>{html.escape(title)}</h1>{body}</main></body></html>")
        return status, [("Content-Type", "text/html; charset=utf-8")], text.encode("utf-8")

    def pull_request_page(self, pr):
        repo = f"{pr['repository']['owner']['login']}/{pr['repository']['name']}"
        rollup = pr["statusCheckRollup"]
        checks_html = "".join(f"<li>{html.escape(c['state'].lower())}: {html.escape(c['context'])}</li>"
                              for c in (rollup["commit"]["status"]["contexts"] if rollup else []))
        state = "draft" if pr["isDraft"] else pr["state"].lower()
        body = (f"<p><a href=\"{self.base}/{repo}\">{html.escape(repo)}</a> #{pr['number']}</p>"
                f"<p><span class=pill>{state}</span><span class=pill>"
                f"{html.escape((pr['reviewDecision'] or 'no review yet').replace('_', ' ').lower())}</span>"
                f"<span class=pill>{pr['totalCommentsCount']} comments</span></p>"
                f"<p>{html.escape(pr['author']['login'])} wants to merge <code>{html.escape(pr['headRefName'])}"
                f"</code> into <code>{html.escape(pr['baseRefName'])}</code>.</p>"
                f"<h2>Checks</h2><ul>{checks_html or '<li>none</li>'}</ul>")
        return f"{pr['title']} #{pr['number']}", body

    def repository_page(self, owner, name, section):
        repo = next(r for r in self.repositories() if r["owner"]["login"] == owner and r["name"] == name)
        prs = [p for p in self.all_pull_requests()
               if p["repository"]["owner"]["login"] == owner and p["repository"]["name"] == name]
        if section in ("pulls", None):
            items = "".join(f"<li><a href=\"{p['url']}\">#{p['number']} {html.escape(p['title'])}</a> "
                            f"<span class=pill>{p['state'].lower()}</span></li>" for p in prs)
            listing = f"<h2>Pull requests</h2><ul>{items or '<li>No pull requests in the demo.</li>'}</ul>"
        else:
            listing = (f"<h2>{html.escape(section.capitalize())}</h2><p>The demo has no "
                       f"{html.escape(section)} for {html.escape(owner)}/{html.escape(name)}.</p>")
        sections = " ".join(f"<a class=pill href=\"{repo['url']}/{s}\">{s}</a>"
                            for s in ("pulls", "issues", "discussions", "projects", "wiki", "actions", "releases"))
        return f"{owner}/{name}", (f"<p>{repo['stargazerCount']} stars · "
                                   f"{'private' if repo['isPrivate'] else 'public'}</p><p>{sections}</p>{listing}")

    def owner_page(self, login):
        items = "".join(f"<li><a href=\"{r['url']}\">{html.escape(r['name'])}</a> · {r['stargazerCount']} stars</li>"
                        for r in self.repositories() if r["owner"]["login"] == login)
        name = ORGANIZATIONS.get(login, (None,))[0] or login
        return name, f"<ul>{items or '<li>No public repositories.</li>'}</ul>"

    def search_page(self, q):
        words = q.split()
        scopes = [w for w in words if w.startswith(("org:", "repo:"))]
        text = " ".join(w for w in words if w not in scopes).strip()
        hits = []
        for repo, path, lines in CODE:
            owner = repo.split("/")[0]
            if scopes and not any((s.startswith("org:") and s[4:] == owner) or
                                  (s.startswith("repo:") and s[5:] == repo) for s in scopes):
                continue
            matching = [line for line in lines if text and text.lower() in line.lower()]
            if matching:
                hits.append((repo, path, matching))
        if not hits:
            return f"Code search: {q}", "<p>No code in the demo matches this search.</p>"
        out = []
        for repo, path, matching in hits:
            shown = []
            for line in matching:
                at = line.lower().index(text.lower())
                shown.append(html.escape(line[:at]) + "<mark>" + html.escape(line[at:at + len(text)]) + "</mark>" +
                             html.escape(line[at + len(text):]))
            out.append(f"<h3><a href=\"{self.base}/{repo}\">{html.escape(repo)}</a> · {html.escape(path)}</h3>"
                       f"<pre>{chr(10).join(shown)}</pre>")
        return f"{len(hits)} code results for {text!r}", "".join(out)


def load(base_url, json_answer, options=None):
    options = options or {}
    return DemoDataSet(base_url, json_answer, **options)


import assert from "node:assert/strict";
import { readdirSync, readFileSync } from "node:fs";
import { join, relative } from "node:path";
import { DIST, test } from "./support.mjs";

function filesUnder(folder) {
  return readdirSync(folder, { withFileTypes: true }).flatMap((entry) =>
    entry.isDirectory() ? filesUnder(join(folder, entry.name)) : [join(folder, entry.name)],
  );
}

// Texts that only the development pages carry: the fake backend's controls,
// the harness's marks, the invented people, organizations and token.
const DEVELOPMENT_MARKERS = [
  "__revlaneFake",
  "__revlaneHarness",
  "harness.html",
  "tovah-quist",
  "fernhill-labs",
  "ghp_harness-token-not-real",
  "Parallelise the checksum pass",
];

test("the program's pages hold no harness, gallery, fake backend or invented data", async () => {
  const files = filesUnder(DIST).map((file) => relative(DIST, file));
  assert.ok(files.includes("index.html"), "the entry page is built");
  assert.deepEqual(files.filter((file) => /harness|gallery|fake|fixture/i.test(file)), []);
  assert.deepEqual(files.filter((file) => file.endsWith(".html")), ["index.html"], "one page, the entry page");
  const found = [];
  for (const file of files) {
    const text = readFileSync(join(DIST, file), "latin1");
    for (const marker of DEVELOPMENT_MARKERS) if (text.includes(marker)) found.push(`${file}: ${marker}`);
  }
  assert.deepEqual(found, []);

  // Everything the entry page loads is there.
  const html = readFileSync(join(DIST, "index.html"), "utf8");
  const loaded = [...html.matchAll(/(?:src|href)="\/([^"]+)"/g)].map((m) => m[1]);
  assert.ok(loaded.some((file) => file.endsWith(".js")), "the entry page loads its script");
  for (const file of loaded) assert.ok(files.includes(file), `${file} is built`);
});

// Addresses that the built files hold as text, never load: the SVG namespace, React's
// error texts, and the web site the palette's links fall back to (opened in the browser).
const NOT_LOADED_HOSTS = ["www.w3.org", "react.dev", "github.com"];

test("no built file refers to a host the page could load from", async () => {
  const found = new Set();
  for (const file of filesUnder(DIST)) {
    const text = readFileSync(file, "latin1");
    for (const [, host] of text.matchAll(/(?:https?:)?\/\/([a-z0-9-]+(?:\.[a-z0-9-]+)+)/gi))
      if (!NOT_LOADED_HOSTS.includes(host.toLowerCase())) found.add(`${relative(DIST, file)}: ${host}`);
  }
  assert.deepEqual([...found], []);
});

test("the program's entry page answers from any path and runs on the shell's bridge alone", async ({ page, shipped }) => {
  const asked = [];
  page.on("request", (request) => asked.push(new URL(request.url()).pathname));
  await page.addInitScript(() => {
    window.currentView = "settings";
    window.revlane = {
      invoke: async (name) =>
        name === "is_authenticated"
          ? { login: "shell-user", avatarUrl: "", email: "", url: "", organizations: { nodes: [] }, tokenExpireAt: null }
          : null,
      listen: async () => () => {},
      openUrl: async () => {},
      hideWindow: async () => {},
    };
  });
  await page.goto(`${shipped}/some/deep/path`);
  await page.locator('[data-slot="settings-view"]').waitFor();
  assert.equal(await page.evaluate(() => window.__revlaneFake), undefined);
  assert.deepEqual(asked.filter((path) => /harness|gallery/.test(path)), []);
});

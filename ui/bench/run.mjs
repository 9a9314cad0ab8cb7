// Prints figures; asserts nothing about time.
//   bundle size of the app's entry page (JS and CSS, raw and gzip),
//   page load to the first render of the palette against the fake bridge,
//   keystroke to rendered list with about 1,000 entries on the home page.
import { readFileSync, statSync } from "node:fs";
import { join } from "node:path";
import { gzipSync } from "node:zlib";
import { DEV_DIST, DIST, launchBrowser, startServer } from "../e2e/support.mjs";

const kb = (bytes) => `${(bytes / 1024).toFixed(1)} kB`;

function bundleSize() {
  // What index.html loads: its scripts, stylesheets and preloaded modules.
  const html = readFileSync(join(DIST, "index.html"), "utf8");
  const files = [...html.matchAll(/(?:src|href)="\/(assets\/[^"]+)"/g)].map((m) => m[1]);
  const seen = new Set();
  const queue = [...files];
  while (queue.length) {
    const file = queue.pop();
    if (seen.has(file)) continue;
    seen.add(file);
    if (file.endsWith(".js")) {
      const code = readFileSync(join(DIST, file), "utf8");
      // Static imports of other chunks ("./name-hash.js").
      for (const m of code.matchAll(/from\s*"\.\/([^"]+\.js)"|import\s*"\.\/([^"]+\.js)"/g)) queue.push(`assets/${m[1] ?? m[2]}`);
    }
  }
  const totals = { js: { raw: 0, gzip: 0 }, css: { raw: 0, gzip: 0 } };
  for (const file of seen) {
    const kind = file.endsWith(".css") ? "css" : file.endsWith(".js") ? "js" : null;
    if (!kind) continue;
    const content = readFileSync(join(DIST, file));
    totals[kind].raw += statSync(join(DIST, file)).size;
    totals[kind].gzip += gzipSync(content, { level: 9 }).length;
  }
  console.log("Bundle (what index.html loads)");
  console.log(`  JS   ${kb(totals.js.raw)} raw, ${kb(totals.js.gzip)} gzip`);
  console.log(`  CSS  ${kb(totals.css.raw)} raw, ${kb(totals.css.gzip)} gzip`);
}

function stats(values) {
  const sorted = [...values].sort((a, b) => a - b);
  const at = (q) => sorted[Math.min(sorted.length - 1, Math.ceil(q * sorted.length) - 1)];
  return { median: at(0.5), p99: at(0.99), min: sorted[0], max: sorted[sorted.length - 1], n: sorted.length };
}
const ms = (v) => `${v.toFixed(1)} ms`;

// Answers recorded from the harness's fake bridge, replayed by a stub shell
// so that the real entry page (index.html) can be measured.
async function recordAnswers(context, origin) {
  const page = await context.newPage();
  await page.goto(`${origin}/harness.html?view=setup`);
  await page.waitForFunction(() => window.__revlaneFake);
  const answers = await page.evaluate(async () => ({
    is_authenticated: await window.revlane.invoke("is_authenticated", {}),
    homepage: await window.revlane.invoke("homepage", {}),
    reviewRequested: await window.revlane.invoke("find_pull_requests", { filter: "reviewRequested" }),
    mentionned: await window.revlane.invoke("find_pull_requests", { filter: "mentionned" }),
  }));
  await page.close();
  return answers;
}

function installReplayShell(answers) {
  window.currentView = "palette";
  window.settings = { theme: "system", globalShortcut: "cmd+G", autoUpdate: true, displayRateLimit: false, monitorPullRequests: true, monitorInterval: 20 };
  window.revlane = {
    invoke: async (name, args) => (name === "find_pull_requests" ? answers[args.filter] : answers[name] ?? null),
    listen: async () => () => {},
    openUrl: async () => {},
    hideWindow: async () => {},
  };
  window.__firstRender = {};
  new MutationObserver(() => {
    const marks = window.__firstRender;
    if (!marks.view && document.querySelector('[data-slot="palette-view"]')) marks.view = performance.now();
    if (!marks.rows && document.querySelector('[role="option"]')) marks.rows = performance.now();
  }).observe(document, { subtree: true, childList: true });
}

function markFirstRender() {
  window.__firstRender = {};
  new MutationObserver(() => {
    const marks = window.__firstRender;
    if (!marks.view && document.querySelector('[data-slot="palette-view"]')) marks.view = performance.now();
    if (!marks.rows && document.querySelector('[role="option"]')) marks.rows = performance.now();
  }).observe(document, { subtree: true, childList: true });
}

async function firstRender(context, origin, { title, path, init }) {
  const views = [];
  const rows = [];
  for (let i = 0; i < 15; i++) {
    const page = await context.newPage();
    if (init) await page.addInitScript(init.fn, init.arg);
    else await page.addInitScript(markFirstRender);
    await page.goto(`${origin}${path}`);
    await page.waitForFunction(() => window.__firstRender.rows);
    const marks = await page.evaluate(() => window.__firstRender);
    if (i > 0) {
      // The first load warms the browser's caches.
      views.push(marks.view);
      rows.push(marks.rows);
    }
    await page.close();
  }
  const v = stats(views);
  const r = stats(rows);
  console.log(title);
  console.log(`  palette view shown     median ${ms(v.median)}, max ${ms(v.max)} (n=${v.n})`);
  console.log(`  home page rows shown   median ${ms(r.median)}, max ${ms(r.max)} (n=${r.n})`);
}

async function keystrokes(context, origin) {
  const page = await context.newPage();
  // 500 pull requests and 500 repositories, plus the fixed entries and organizations.
  await page.goto(`${origin}/harness.html?view=palette&latency=0&items=500`);
  // Only the rows in view are in the document: the options tell how many entries the list has.
  const shownEntries = `Number(document.querySelector('[role="option"]')?.getAttribute("aria-setsize") ?? 0)`;
  await page.waitForFunction(`${shownEntries} >= 1000`, null, { timeout: 60_000 });
  const entries = await page.evaluate(shownEntries);
  await page.evaluate(() => {
    window.__latency = [];
    let pressedAt = null;
    window.addEventListener("keydown", (event) => (pressedAt = event.timeStamp), true);
    new MutationObserver(() => {
      if (pressedAt === null) return;
      const start = pressedAt;
      pressedAt = null;
      const committed = performance.now();
      requestAnimationFrame(() =>
        setTimeout(() => window.__latency.push({ commit: committed - start, frame: performance.now() - start }), 0),
      );
    }).observe(document.querySelector('[role="listbox"]'), { subtree: true, childList: true, attributes: true, characterData: true });
  });
  await page.getByRole("combobox").focus();
  const words = ["fix cache", "project-4", "add queue", "speed", "refactor tree"];
  let expected = 0;
  for (let round = 0; round < 4; round++) {
    for (const word of words) {
      for (const char of word) {
        await page.keyboard.press(char === " " ? "Space" : char);
        expected += 1;
        await page.waitForFunction((n) => window.__latency.length >= n, expected, { timeout: 5000 }).catch(() => {
          expected = -Infinity; // a key that changed nothing on screen
        });
        if (expected < 0) expected = await page.evaluate(() => window.__latency.length);
      }
      for (let i = 0; i < word.length; i++) {
        await page.keyboard.press("Backspace");
        expected += 1;
        await page.waitForFunction((n) => window.__latency.length >= n, expected, { timeout: 5000 }).catch(() => {});
        expected = await page.evaluate(() => window.__latency.length);
      }
    }
  }
  const samples = await page.evaluate(() => window.__latency);
  const commit = stats(samples.map((s) => s.commit));
  const frame = stats(samples.map((s) => s.frame));
  console.log(`Keystroke to rendered list (${entries} entries on the home page, ${samples.length} keystrokes)`);
  console.log(`  to DOM updated      median ${ms(commit.median)}, p99 ${ms(commit.p99)}`);
  console.log(`  to next frame       median ${ms(frame.median)}, p99 ${ms(frame.p99)}   (one frame is 16.7 ms)`);
  await page.close();
}

bundleSize();
// The harness comes from the development pages, the entry page from what the program ships.
const server = await startServer(DEV_DIST);
const shipped = await startServer(DIST);
const browser = await launchBrowser();
try {
  const context = await browser.newContext();
  await firstRender(context, server.origin, {
    title: "Page load to first render of the palette: harness.html with the fake bridge (answers after 0 ms)",
    path: "/harness.html?view=palette&latency=0",
  });
  const answers = await recordAnswers(context, server.origin);
  await firstRender(context, shipped.origin, {
    title: "Page load to first render of the palette: index.html with the fake's answers replayed by a stub shell",
    path: "/",
    init: { fn: installReplayShell, arg: answers },
  });
  await keystrokes(await browser.newContext(), server.origin);
} finally {
  await browser.close();
  await server.close();
  await shipped.close();
}

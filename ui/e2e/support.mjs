// The end-to-end runner's support: the development pages' build, a static
// server, Debian's Chromium through playwright-core, a tiny test registry and
// the waits that tests use instead of sleeping.
import { createReadStream, existsSync, statSync } from "node:fs";
import { createServer } from "node:http";
import { extname, join, normalize, resolve } from "node:path";
import { inspect, isDeepStrictEqual } from "node:util";
import { chromium } from "playwright-core";

export const UI_DIR = resolve(import.meta.dirname, "..");
// What the program ships (npm run build).
export const DIST = join(UI_DIR, "dist");
// The same entry page plus the harness, the gallery and the fake backend; only
// the runners use it.
export const DEV_DIST = join(UI_DIR, "dist-dev");
export const ARTIFACTS = join(UI_DIR, "artifacts");

// Builds dist-dev/ from the current sources, once per run, so tests never run
// stale pages.
let devPagesBuilt;
export function buildDevPages() {
  devPagesBuilt ??= import("vite").then(({ build }) =>
    build({ root: UI_DIR, configFile: join(UI_DIR, "vite.config.ts"), mode: "harness", logLevel: "warn" }),
  );
  return devPagesBuilt;
}

const TYPES = {
  ".html": "text/html; charset=utf-8",
  ".js": "text/javascript",
  ".css": "text/css",
  ".svg": "image/svg+xml",
  ".png": "image/png",
  ".woff2": "font/woff2",
  ".json": "application/json",
};

// Serves a built folder like the app's scheme handler: files as they are, any
// other path answered with the entry page. By default the development pages,
// built first.
export async function startServer(root = DEV_DIST) {
  if (root === DEV_DIST) await buildDevPages();
  if (!existsSync(join(root, "index.html"))) {
    throw new Error(`${root}/index.html is missing: run "npm run build" first`);
  }
  const server = createServer((request, response) => {
    const path = decodeURIComponent(new URL(request.url, "http://x").pathname);
    let file = normalize(join(root, path));
    if (!file.startsWith(root) || !existsSync(file) || statSync(file).isDirectory()) file = join(root, "index.html");
    response.writeHead(200, { "content-type": TYPES[extname(file)] ?? "application/octet-stream" });
    createReadStream(file).pipe(response);
  });
  return new Promise((resolvePromise) => {
    server.listen(0, "127.0.0.1", () => {
      const { port } = server.address();
      resolvePromise({ origin: `http://127.0.0.1:${port}`, close: () => new Promise((r) => server.close(r)) });
    });
  });
}

export const CHROMIUM_ARGS = [
  "--headless",
  "--no-sandbox",
  "--disable-gpu",
  "--disable-quic",
  "--no-first-run",
  "--disable-background-networking",
  "--disable-component-update",
  "--disable-sync",
];

// Playwright starts Chromium with a fresh temporary user-data dir of its own,
// removed when the browser closes. Every test gets its own context, so a
// fake clock or route of one test never reaches the next.
export async function launchBrowser() {
  const browser = await chromium.launch({
    executablePath: "/usr/bin/chromium",
    headless: true,
    args: CHROMIUM_ARGS,
  });
  return {
    async newContext() {
      const context = await browser.newContext({ viewport: { width: 750, height: 500 } });
      // Nothing leaves the machine: the font service and every other host are refused.
      await context.route("**/*", (route) => {
        const { hostname, protocol } = new URL(route.request().url());
        if (protocol === "data:" || hostname === "127.0.0.1" || hostname === "localhost") return route.continue();
        return route.abort();
      });
      return context;
    },
    close: () => browser.close(),
  };
}

const registered = [];
export function test(name, fn) {
  registered.push({ name, fn });
}
export function registeredTests() {
  return registered;
}

// The bound of every wait. Generous: the machines that run these tests are
// loaded, and a wait that holds returns as soon as it does.
export const WAIT_MS = 10_000;

const pause = (ms) => new Promise((r) => setTimeout(r, ms));

// Polls until `check` stops throwing or the time runs out; then throws the
// check's last failure.
export async function eventually(check, { timeout = WAIT_MS, interval = 25 } = {}) {
  const end = Date.now() + timeout;
  for (;;) {
    try {
      return await check();
    } catch (error) {
      if (Date.now() > end) throw error;
      await pause(interval);
    }
  }
}

// Polls `read` until its value equals `expected` (deeply) or satisfies it when
// it is a function, and returns that value. Values that animate (colours in a
// transition, opacity and scale while something pops in) are read this way,
// never once. On time-out the error names what was read and its last value.
export async function waitForValue(read, expected, { timeout = WAIT_MS, interval = 25, what = "the value" } = {}) {
  const holds = typeof expected === "function" ? expected : (value) => isDeepStrictEqual(value, expected);
  const wanted = typeof expected === "function" ? expected.description ?? "to satisfy its condition" : inspect(expected);
  const started = Date.now();
  let last;
  let reads = 0;
  for (;;) {
    try {
      last = { value: await read() };
      reads += 1;
      if (holds(last.value)) return last.value;
    } catch (error) {
      last = { error };
    }
    if (Date.now() - started > timeout) {
      const seen = last.error ? `reading it failed: ${last.error?.message ?? last.error}` : `last value ${inspect(last.value)}`;
      throw new Error(`${what} was expected ${typeof expected === "function" ? "" : "to be "}${wanted} within ${timeout} ms; ${seen} (${reads} reads)`);
    }
    await pause(interval);
  }
}

// A computed style property of the first element matching `selector`.
export function computedStyle(page, selector, property) {
  return page.evaluate(
    ([s, p]) => {
      const element = document.querySelector(s);
      if (!element) throw new Error(`no element matches ${s}`);
      return getComputedStyle(element).getPropertyValue(p);
    },
    [selector, property],
  );
}

// Waits until a computed style property of `selector` holds `expected`.
export function waitForStyle(page, selector, property, expected, options = {}) {
  return waitForValue(() => computedStyle(page, selector, property), expected, {
    what: `${selector}'s ${property}`,
    ...options,
  });
}

// Waits until the element has come to rest: fully opaque and not scaled,
// after a pop-in or fade-in.
export async function waitForRest(page, selector, options = {}) {
  await waitForStyle(page, selector, "opacity", "1", options);
  const identity = (transform) => transform === "none" || transform === "matrix(1, 0, 0, 1, 0, 0)";
  identity.description = 'to be "none" or the identity matrix';
  await waitForStyle(page, selector, "transform", identity, options);
}

// Stops the page's time (installed with page.clock.install()) `ahead` ms from
// now; from then on it moves only with runFor, fastForward or resume. A loaded
// machine may take longer than `ahead` between reading the time and pausing,
// which the clock refuses as a move into the past: then it tries again.
export function pauseClock(page, ahead = 1000) {
  return eventually(async () => {
    const at = await page.evaluate((a) => Date.now() + a, ahead);
    await page.clock.pauseAt(at);
  });
}

// Screenshots are artifacts for people, not checks: a slow one (a loaded
// machine, a tall page) gets a long bound, and one that still does not come is
// reported without failing the test.
export async function snapshot(page, name, options = {}) {
  try {
    await page.screenshot({ path: join(ARTIFACTS, `${name}.png`), timeout: 60_000, ...options });
  } catch (error) {
    console.log(`        (no screenshot ${name}.png: ${String(error?.message ?? error).split("\n")[0]})`);
  }
}

// Waits until the page has painted twice: by then a change made by a key or
// an event the test just sent is on screen. Used before checking that
// something did NOT happen. (Not while the page's clock is paused: its
// animation frames wait for the clock.)
export function afterNextPaint(page) {
  return page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(() => r()))));
}

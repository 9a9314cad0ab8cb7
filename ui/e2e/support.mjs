// The end-to-end runner's support: a static server for dist/, Debian's
// Chromium through playwright-core, and a tiny test registry.
import { createReadStream, existsSync, statSync } from "node:fs";
import { createServer } from "node:http";
import { extname, join, normalize, resolve } from "node:path";
import { chromium } from "playwright-core";

export const UI_DIR = resolve(import.meta.dirname, "..");
export const DIST = join(UI_DIR, "dist");
export const ARTIFACTS = join(UI_DIR, "artifacts");

const TYPES = {
  ".html": "text/html; charset=utf-8",
  ".js": "text/javascript",
  ".css": "text/css",
  ".svg": "image/svg+xml",
  ".png": "image/png",
  ".woff2": "font/woff2",
  ".json": "application/json",
};

// Serves dist/ like the app's scheme handler: files as they are, any other
// path answered with the entry page.
export function startServer(root = DIST) {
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

// Polls until `check` stops throwing or the time runs out.
export async function eventually(check, { timeout = 3000, interval = 25 } = {}) {
  const end = Date.now() + timeout;
  for (;;) {
    try {
      return await check();
    } catch (error) {
      if (Date.now() > end) throw error;
      await new Promise((r) => setTimeout(r, interval));
    }
  }
}

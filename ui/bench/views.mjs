// Prints figures; asserts nothing about time.
//   the palette's initial JavaScript (what index.html loads before the first
//   render) beside the whole bundle's, including the lazily loaded setup and
//   settings views;
//   CPU use of the setup view with the particle field running, and with the
//   page hidden (where the field and the beams stop: no frame, no timer).
// Usage: node bench/views.mjs [seconds per CPU sample, default 5]
import { readdirSync, readFileSync } from "node:fs";
import { join } from "node:path";
import { gzipSync } from "node:zlib";
import { chromium } from "playwright-core";
import { CHROMIUM_ARGS, DIST, startServer } from "../e2e/support.mjs";
import { controllableVisibility } from "../e2e/views-support.mjs";

const SAMPLE_S = Number(process.argv[2] ?? 5);
const kb = (bytes) => `${(bytes / 1024).toFixed(1)} kB`;

// JavaScript files reachable from index.html: through static imports only, or
// also through dynamic ones (Vite lists those as "assets/name-hash.js").
function reachable(withDynamic) {
  const html = readFileSync(join(DIST, "index.html"), "utf8");
  const queue = [...html.matchAll(/src="\/(assets\/[^"]+\.js)"|href="\/(assets\/[^"]+\.js)"/g)].map((m) => m[1] ?? m[2]);
  const seen = new Set();
  while (queue.length) {
    const file = queue.pop();
    if (seen.has(file)) continue;
    seen.add(file);
    const code = readFileSync(join(DIST, file), "utf8");
    for (const m of code.matchAll(/(?:from|import)\s*"\.\/([^"]+\.js)"/g)) queue.push(`assets/${m[1]}`);
    if (withDynamic) {
      for (const m of code.matchAll(/import\(\s*"\.\/([^"]+\.js)"\s*\)|"(assets\/[^"]+\.js)"/g)) queue.push(m[2] ?? `assets/${m[1]}`);
    }
  }
  return [...seen];
}

function gzipTotal(files) {
  return files.reduce((sum, file) => sum + gzipSync(readFileSync(join(DIST, file)), { level: 9 }).length, 0);
}

function bundleFigures() {
  const initial = reachable(false);
  const whole = reachable(true);
  const lazy = whole.filter((file) => !initial.includes(file));
  console.log("Palette's JavaScript (gzip)");
  console.log(`  initial, before the first render  ${kb(gzipTotal(initial))} in ${initial.length} files`);
  console.log(`  whole bundle of the entry page    ${kb(gzipTotal(whole))} in ${whole.length} files`);
  console.log(`  loaded only by setup/settings     ${kb(gzipTotal(lazy))}: ${lazy.map((f) => f.replace(/^assets\/|-[\w-]+\.js$/g, "")).join(", ")}`);
  const all = readdirSync(join(DIST, "assets")).filter((f) => f.endsWith(".js"));
  const outside = all.filter((f) => !whole.includes(`assets/${f}`));
  console.log(`  (not part of the entry page: ${outside.map((f) => f.replace(/-[\w-]+\.js$/, "")).join(", ")})`);
}

// CPU time (user + system) of a process and all its descendants, in seconds.
function treeCpuSeconds(rootPid) {
  const children = new Map();
  const cpu = new Map();
  for (const entry of readdirSync("/proc")) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const stat = readFileSync(`/proc/${entry}/stat`, "utf8");
      const fields = stat.slice(stat.lastIndexOf(")") + 2).split(" ");
      const ppid = Number(fields[1]);
      cpu.set(Number(entry), (Number(fields[11]) + Number(fields[12])) / 100);
      if (!children.has(ppid)) children.set(ppid, []);
      children.get(ppid).push(Number(entry));
    } catch {
      /* the process ended meanwhile */
    }
  }
  let total = 0;
  const queue = [rootPid];
  while (queue.length) {
    const pid = queue.pop();
    total += cpu.get(pid) ?? 0;
    queue.push(...(children.get(pid) ?? []));
  }
  return total;
}

async function cpuFigures(origin) {
  // A browser server tells its process id, whose tree the CPU time is read from.
  const server = await chromium.launchServer({ executablePath: "/usr/bin/chromium", headless: true, args: CHROMIUM_ARGS });
  const pid = server.process().pid;
  const browser = await chromium.connect(server.wsEndpoint());
  try {
    const context = await browser.newContext({ viewport: { width: 800, height: 600 } });
    await context.route("**/*", (route) =>
      new URL(route.request().url()).hostname === "127.0.0.1" ? route.continue() : route.abort(),
    );
    const page = await context.newPage();
    await page.addInitScript(controllableVisibility);
    await page.goto(`${origin}/harness.html?view=setup`);
    const field = page.locator('[data-slot="particle-field"]');
    await page.waitForFunction(() => Number(document.querySelector('[data-slot="particle-field"]')?.dataset.frame) > 3, null, { timeout: 60_000 });
    const cdp = await context.newCDPSession(page);
    await cdp.send("Performance.enable");

    async function sample(label) {
      const taskTime = async () => (await cdp.send("Performance.getMetrics")).metrics.find((m) => m.name === "TaskDuration").value;
      const frames0 = Number(await field.getAttribute("data-frame"));
      const cpu0 = treeCpuSeconds(pid);
      const task0 = await taskTime();
      const started = Date.now();
      await new Promise((resolve) => setTimeout(resolve, SAMPLE_S * 1000));
      const wall = (Date.now() - started) / 1000;
      const cpu = (treeCpuSeconds(pid) - cpu0) / wall;
      const task = ((await taskTime()) - task0) / wall;
      const fps = (Number(await field.getAttribute("data-frame")) - frames0) / wall;
      console.log(`  ${label.padEnd(30)} ${(cpu * 100).toFixed(1).padStart(6)} % of a core (all browser processes), page main thread ${(task * 100).toFixed(1).padStart(5)} %, ${fps.toFixed(1)} frames/s`);
    }

    console.log(`Setup window, 800 x 600, headless Chromium, ${SAMPLE_S} s per sample`);
    await sample("particle field running");
    await page.evaluate(() => window.__setHidden(true));
    await page.waitForFunction(() => document.querySelector('[data-slot="particle-field"]').dataset.running === "false");
    await sample("page hidden");
    await page.evaluate(() => window.__setHidden(false));
    await sample("shown again");
  } finally {
    await browser.close();
    await server.close();
  }
}

bundleFigures();
const server = await startServer();
try {
  await cpuFigures(server.origin);
} finally {
  await server.close();
}

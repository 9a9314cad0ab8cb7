// Runs every e2e/*.e2e.mjs in Debian's Chromium. Each test gets `origin`, the
// development pages (dist-dev/, built here from the current sources: the
// harness, the gallery and the entry page), and `shipped`, the program's own
// pages (dist/, from "npm run build").
// Usage: node e2e/run.mjs [name filter]
import { mkdirSync, readdirSync } from "node:fs";
import { join } from "node:path";
import { pathToFileURL } from "node:url";
import { ARTIFACTS, DEV_DIST, DIST, launchBrowser, registeredTests, startServer } from "./support.mjs";

const filter = process.argv[2];
mkdirSync(ARTIFACTS, { recursive: true });

for (const file of readdirSync(import.meta.dirname).filter((f) => f.endsWith(".e2e.mjs")).sort()) {
  await import(pathToFileURL(join(import.meta.dirname, file)).href);
}

let passed = 0;
let failed = 0;
let server;
let shipped;
let browser;
try {
  server = await startServer(DEV_DIST);
  shipped = await startServer(DIST);
  browser = await launchBrowser();
} catch (error) {
  // Without the built pages or the browser nothing can run: that is a failure too.
  console.log(`  FAIL  setting up: ${error?.message ?? error}`);
  await server?.close();
  await shipped?.close();
  console.log("0 passed, 1 failed");
  process.exit(1);
}
try {
  for (const { name, fn } of registeredTests()) {
    if (filter && !name.includes(filter)) continue;
    const context = await browser.newContext();
    const page = await context.newPage();
    page.setDefaultTimeout(10_000);
    const errors = [];
    page.on("pageerror", (error) => errors.push(error));
    const started = Date.now();
    try {
      await fn({ page, origin: server.origin, shipped: shipped.origin });
      if (errors.length) throw errors[0];
      passed += 1;
      console.log(`  ok    ${name} (${Date.now() - started} ms)`);
    } catch (error) {
      failed += 1;
      console.log(`  FAIL  ${name}\n        ${String(error?.stack ?? error).split("\n").slice(0, 6).join("\n        ")}`);
      await page.screenshot({ path: join(ARTIFACTS, `failed-${name.replace(/[^a-z0-9]+/gi, "-")}.png`) }).catch(() => {});
    } finally {
      await context.close();
    }
  }
} finally {
  await browser.close();
  await server.close();
  await shipped.close();
}
console.log(`${passed} passed, ${failed} failed`);
process.exitCode = failed ? 1 : 0;

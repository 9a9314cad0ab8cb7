// Shared steps of the setup, settings and feedback suites.
import { eventually } from "./support.mjs";

// Opens one view in the harness; `config` reaches the fake bridge before the
// page's scripts run, the `init` script (or scripts) run in the page before them too.
// The sizes of the windows the desktop shell makes for these views.
const WINDOW_SIZES = { setup: { width: 800, height: 600 }, settings: { width: 715, height: 600 } };

export async function openView(page, origin, view, { config = {}, query = "", init } = {}) {
  await page.setViewportSize(WINDOW_SIZES[view]);
  await page.addInitScript((c) => {
    window.__revlaneFakeConfig = c;
  }, config);
  for (const script of [init ?? []].flat()) await page.addInitScript(script);
  await page.goto(`${origin}/harness.html?view=${view}${query}`);
  await page.locator(`[data-slot="${view}-view"]`).waitFor();
  return {
    calls: (name) => page.evaluate((n) => window.__revlaneFake.callsOf(n).map((c) => c.args), name),
    emit: (event, payload) => page.evaluate(([e, p]) => window.__revlaneFake.emit(e, p), [event, payload]),
    // `body` is the text of a responder function, run in the page.
    respond: (name, body) =>
      page.evaluate(([n, b]) => window.__revlaneFake.respond(n, new Function("args", b)), [name, body]),
  };
}

// Records, in the page's own clock, when `selector` stops being busy
// (aria-busy="true" goes away).
export async function watchBusy(page, selector) {
  await page.evaluate((s) => {
    const ends = (window.__busyEnds = []);
    let busy = false;
    new MutationObserver(() => {
      const now = document.querySelector(s)?.getAttribute("aria-busy") === "true";
      if (busy && !now) ends.push(performance.now());
      busy = now;
    }).observe(document.body, { subtree: true, attributes: true, attributeFilter: ["aria-busy"] });
  }, selector);
  return {
    // How long after the backend was called the busy state ended.
    async afterCall(command) {
      return page.evaluate((name) => {
        const call = window.__revlaneFake.callsOf(name)[0];
        return window.__busyEnds[0] - call.at;
      }, command);
    },
  };
}

export async function waitForCalls(view, name, count) {
  return eventually(async () => {
    const calls = await view.calls(name);
    if (calls.length !== count) throw new Error(`${name}: ${calls.length} calls, expected ${count}`);
    return calls;
  });
}

// An init script that puts the page's visibility under the caller's control:
// window.__setHidden(true) makes the page hidden and tells it so.
export function controllableVisibility() {
  let hidden = false;
  Object.defineProperty(Document.prototype, "hidden", { configurable: true, get: () => hidden });
  Object.defineProperty(Document.prototype, "visibilityState", { configurable: true, get: () => (hidden ? "hidden" : "visible") });
  window.__setHidden = (value) => {
    hidden = value;
    document.dispatchEvent(new Event("visibilitychange"));
  };
}

import assert from "node:assert/strict";
import { join } from "node:path";
import { ARTIFACTS, eventually, test } from "./support.mjs";
import { controllableVisibility, openView, waitForCalls, watchBusy } from "./views-support.mjs";

const submit = (page) => page.getByRole("button", { name: /Submit|Signing in/ });

// The dialog flows run with reduced motion preferred, where the particle field
// draws one still picture: a running field would only slow them down.
async function openStill(page, origin) {
  await page.emulateMedia({ reducedMotion: "reduce" });
  return openView(page, origin, "setup");
}

async function openTokenDialog(page) {
  await page.getByRole("button", { name: "Configure via PAT" }).click();
  await page.getByRole("dialog", { name: "Configure via PAT" }).waitFor();
}

test("the setup view in its default state shows itself once and animates its field", async ({ page, origin }) => {
  const view = await openView(page, origin, "setup");
  await page.getByRole("heading", { name: "Welcome to Revlane" }).waitFor();
  await page.getByText("GitHub in your flow, not in your way").waitFor();
  await page.getByRole("button", { name: "Login with GitHub" }).waitFor();
  assert.equal(await page.locator('[data-slot="beam"]').count(), 6);
  await waitForCalls(view, "show_window", 1);
  const field = page.locator('[data-slot="particle-field"]');
  await eventually(async () => assert.ok(Number(await field.getAttribute("data-frame")) > 3, "the field draws frames"), { timeout: 20_000 });
  await page.screenshot({ path: join(ARTIFACTS, "setup-default.png") });

  await page.getByRole("button", { name: "Login with GitHub" }).click();
  await waitForCalls(view, "start_oauth_flow", 1);
  assert.equal((await view.calls("show_window")).length, 1, "shown once only");
});

test("a rejected token keeps the spinner for a second, shows the error and stays in the field", async ({ page, origin }) => {
  const view = await openStill(page, origin);
  await openTokenDialog(page);
  assert.ok(await submit(page).isDisabled(), "nothing to submit while the field is empty");
  const field = page.getByRole("textbox", { name: "Token" });
  await field.press("Enter");
  assert.equal((await view.calls("authenticate")).length, 0, "Enter in an empty field submits nothing");

  await field.fill("ghq_typo 1");
  const busy = await watchBusy(page, '[data-slot="token-form"] button[type="submit"]');
  await submit(page).click();
  await page.locator('[data-slot="token-form"] [data-slot="spinner"]').waitFor();
  const error = page.getByRole("alert");
  await error.waitFor();
  assert.equal((await error.textContent()).trim(), "Invalid request:  Bad credentials");
  // The backend answers at once; the spinner stays a second from the call.
  const spinnerMs = await busy.afterCall("authenticate");
  assert.ok(spinnerMs >= 999, `the spinner went ${spinnerMs} ms after the call`);
  assert.deepEqual(await view.calls("authenticate"), [{ token: "ghq_typo 1" }], "the token goes as typed");
  assert.equal(await field.inputValue(), "ghq_typo 1");
  assert.ok(await submit(page).isEnabled(), "the user can correct it and submit again");
  await page.screenshot({ path: join(ARTIFACTS, "setup-token-rejected.png") });
  assert.equal(await page.locator('[data-slot="signed-in"]').count(), 0);
});

test("an accepted token closes the dialog and shows how to bring up Revlane", async ({ page, origin }) => {
  const view = await openStill(page, origin);
  await openTokenDialog(page);
  await page.getByRole("textbox", { name: "Token" }).fill("ghp_accepted123");
  await page.getByRole("textbox", { name: "Token" }).press("Enter");
  const signedIn = page.locator('[data-slot="signed-in"]');
  await signedIn.waitFor();
  await page.getByRole("dialog").waitFor({ state: "detached" });
  assert.deepEqual(await view.calls("authenticate"), [{ token: "ghp_accepted123" }]);
  assert.match(await signedIn.innerText(), /You’re in!\s*Press\s*Super\s*G\s*anytime to bring up Revlane\./);
  assert.deepEqual(await signedIn.locator('[data-slot="key-cap"]').allInnerTexts(), ["Super", "G"]);
  assert.equal(await page.getByRole("button", { name: "Login with GitHub" }).count(), 0);
  await page.screenshot({ path: join(ARTIFACTS, "setup-signed-in.png") });
});

test("cancel closes the dialog without asking the backend; sign-in events only count when ok", async ({ page, origin }) => {
  const view = await openStill(page, origin);
  await openTokenDialog(page);
  await page.getByRole("textbox", { name: "Token" }).fill("ghp_unused");
  await page.getByRole("button", { name: "Cancel" }).click();
  await page.getByRole("dialog").waitFor({ state: "detached" });
  assert.equal((await view.calls("authenticate")).length, 0);

  // Every window listens for account changes; the setup view listens as well.
  await eventually(async () => assert.equal(await page.evaluate(() => window.__revlaneFake.listenerCount("AuthMessage")), 2));
  await view.emit("AuthMessage", { authMessage: { ok: false, msg: "access_denied" } });
  await openTokenDialog(page);
  assert.equal(await page.locator('[data-slot="signed-in"]').count(), 0, "a failed sign-in changes nothing");

  // A browser sign-in finishing while the dialog is open shows the line behind it.
  await view.emit("AuthMessage", { authMessage: { ok: true, msg: null } });
  await page.locator('[data-slot="signed-in"]').waitFor();
  assert.ok(await page.getByRole("dialog").isVisible(), "the dialog stays open");
});

test("the token link opens GitHub's token page with the scopes Revlane needs", async ({ page, origin }) => {
  await openStill(page, origin);
  await openTokenDialog(page);
  await page.getByRole("button", { name: "Create Token" }).click();
  const [opened] = await eventually(async () => {
    const urls = await page.evaluate(() => window.__revlaneFake.opened);
    assert.equal(urls.length, 1);
    return urls;
  });
  const url = new URL(opened);
  assert.equal(`${url.origin}${url.pathname}`, "https://github.com/settings/tokens/new");
  assert.deepEqual(Object.fromEntries(url.searchParams), {
    description: "Revlane",
    scopes: "repo,read:org,gist,read:user,user:email",
    default_expires_at: "none",
  });
});

// Counts the animation frames asked for and the timers set that have not run yet.
function countPendingWork() {
  const frames = new Set();
  const timers = new Set();
  const { requestAnimationFrame: raf, cancelAnimationFrame: caf, setTimeout: st, clearTimeout: ct, setInterval: si, clearInterval: ci } = window;
  window.requestAnimationFrame = (callback) => {
    const id = raf.call(window, (time) => {
      frames.delete(id);
      callback(time);
    });
    frames.add(id);
    return id;
  };
  window.cancelAnimationFrame = (id) => {
    frames.delete(id);
    caf.call(window, id);
  };
  // The result cache drops unused results after 300 s with one-shot timers;
  // those never wake an idle page, so only shorter timers count.
  window.setTimeout = (callback, ms, ...rest) => {
    const id = st.call(window, (...a) => {
      timers.delete(`t${id}`);
      if (typeof callback === "function") callback(...a);
    }, ms, ...rest);
    if (!(ms >= 60_000)) timers.add(`t${id}`);
    return id;
  };
  window.clearTimeout = (id) => {
    timers.delete(`t${id}`);
    ct.call(window, id);
  };
  window.setInterval = (callback, ms, ...rest) => {
    const id = si.call(window, callback, ms, ...rest);
    timers.add(`i${id}`);
    return id;
  };
  window.clearInterval = (id) => {
    timers.delete(`i${id}`);
    ci.call(window, id);
  };
  window.__pendingWork = () => ({ frames: frames.size, timers: timers.size });
}

test("a hidden setup window asks for no animation frame and keeps no timer", async ({ page, origin }) => {
  await openView(page, origin, "setup", { init: [controllableVisibility, countPendingWork] });
  const field = page.locator('[data-slot="particle-field"]');
  const frame = async () => Number(await field.getAttribute("data-frame"));
  await eventually(async () => assert.ok((await frame()) > 3), { timeout: 20_000 });

  await page.evaluate(() => window.__setHidden(true));
  // Timers set before hiding (the result cache's, a fade) run out by themselves.
  await eventually(async () => assert.deepEqual(await page.evaluate(() => window.__pendingWork()), { frames: 0, timers: 0 }), {
    timeout: 10_000,
  });
  assert.equal(await field.getAttribute("data-running"), "false");
  assert.ok(await page.evaluate(() => document.querySelector('[data-slot="beam-lines"]').animationsPaused()), "the beams stop");
  const stoppedAt = await frame();

  await page.evaluate(() => window.__setHidden(false));
  await eventually(async () => assert.ok((await frame()) > stoppedAt + 3, "the field runs again"), { timeout: 20_000 });
  assert.equal(await page.evaluate(() => document.querySelector('[data-slot="beam-lines"]').animationsPaused()), false);
});

test("with reduced motion preferred the field shows a still picture and the beams stand still", async ({ page, origin }) => {
  await page.emulateMedia({ reducedMotion: "reduce" });
  await openView(page, origin, "setup", { init: countPendingWork });
  const field = page.locator('[data-slot="particle-field"]');
  await eventually(async () => assert.equal(await field.getAttribute("data-frame"), "12"), { timeout: 20_000 });
  await eventually(async () => assert.equal(await page.evaluate(() => window.__pendingWork().frames), 0));
  assert.ok(await page.evaluate(() => document.querySelector('[data-slot="beam-lines"]').animationsPaused()));
  await page.screenshot({ path: join(ARTIFACTS, "setup-reduced-motion.png") });

  await page.emulateMedia({ reducedMotion: "no-preference" });
  await eventually(async () => assert.ok(Number(await field.getAttribute("data-frame")) > 14, "the field runs"), { timeout: 20_000 });
  assert.equal(await page.evaluate(() => document.querySelector('[data-slot="beam-lines"]').animationsPaused()), false);
});

import assert from "node:assert/strict";
import { join } from "node:path";
import { ARTIFACTS, eventually, test } from "./support.mjs";
import { openView, waitForCalls } from "./views-support.mjs";

async function openSettings(page, origin, options) {
  const view = await openView(page, origin, "settings", options);
  await page.getByRole("link", { name: "General" }).waitFor();
  return view;
}

function recorder(page) {
  const field = page.getByRole("textbox", { name: "Show Revlane" });
  return {
    field,
    caps: () => page.locator('[data-slot="shortcut-keys"] [data-slot="key-cap"]').allTextContents(),
    text: () => field.getAttribute("data-shortcut"),
    async showsCaps(expected) {
      await eventually(async () => assert.deepEqual(await this.caps(), expected));
    },
    async leave() {
      await page.getByRole("heading", { name: "Shortcut" }).click();
      await eventually(async () => assert.equal(await field.evaluate((el) => el === document.activeElement), false));
    },
  };
}

test("the settings view opens on the General tab and shows itself once", async ({ page, origin }) => {
  const view = await openSettings(page, origin);
  const r = recorder(page);
  await r.showsCaps(["Super", "G"]);
  await waitForCalls(view, "show_window", 1);
  assert.equal(await page.getByRole("link", { name: "General" }).getAttribute("aria-current"), "page");
  await page.screenshot({ path: join(ARTIFACTS, "settings-general.png") });

  const launch = page.getByRole("switch", { name: "Launch on login" });
  assert.equal(await launch.getAttribute("aria-checked"), "false");
  await launch.click();
  await waitForCalls(view, "enable_autostart", 1);
  assert.equal(await launch.getAttribute("aria-checked"), "true");
});

test("a failed launch-at-login change leaves the switch where the user put it", async ({ page, origin }) => {
  const view = await openSettings(page, origin);
  await view.respond("enable_autostart", 'throw "unable to write the autostart entry"');
  const launch = page.getByRole("switch", { name: "Launch on login" });
  await launch.click();
  await waitForCalls(view, "enable_autostart", 1);
  assert.equal(await launch.getAttribute("aria-checked"), "true");
  assert.equal(await page.getByRole("alert").count(), 0, "the failure goes to the console only");
});

test("shortcut recorder: modifiers alone, then Enter records Enter instead of saving", async ({ page, origin }) => {
  const view = await openSettings(page, origin);
  const r = recorder(page);
  await r.field.focus();
  await page.getByText("Press desired key combination and press").waitFor();
  await page.keyboard.down("Shift");
  await page.keyboard.down("Control");
  await r.showsCaps(["⇧", "Ctrl"]);
  await page.keyboard.up("Control");
  await page.keyboard.up("Shift");
  assert.equal(await r.text(), "shift+ctrl");
  await page.keyboard.press("Enter");
  await r.showsCaps(["↵"]);
  assert.equal(await r.text(), "Enter");

  // A main key without a modifier does not save either.
  await page.keyboard.press("k");
  await r.showsCaps(["K"]);
  await page.keyboard.press("Enter");
  await r.showsCaps(["↵"]);
  assert.equal((await view.calls("replace_global_shortcut")).length, 0);
  assert.equal(await r.field.inputValue(), "", "the field never shows typed text");
});

test("shortcut recorder: End is recorded as End, Super as cmd, and a complete combination saves", async ({ page, origin }) => {
  const view = await openSettings(page, origin);
  const r = recorder(page);
  await r.field.focus();
  await page.keyboard.press("Meta+Alt+Digit7");
  await r.showsCaps(["Super", "Alt", "7"]);
  assert.equal(await r.text(), "cmd+alt+7");
  await page.keyboard.press("Control+End");
  await r.showsCaps(["Ctrl", "End"]);
  await page.keyboard.press("Enter");
  await waitForCalls(view, "replace_global_shortcut", 1);
  assert.deepEqual(await view.calls("replace_global_shortcut"), [{ params: "ctrl+End" }]);
  await page.locator('[data-slot="shortcut-saved"]').waitFor();
  await eventually(async () => assert.equal(await r.field.evaluate((el) => el === document.activeElement), false));
  await page.locator('[data-slot="shortcut-saved"]').waitFor({ state: "detached" });
  await r.showsCaps(["Ctrl", "End"]);
});

test("shortcut recorder: Escape empties the field, leaving it brings back the shortcut in effect", async ({ page, origin }) => {
  await openSettings(page, origin);
  const r = recorder(page);
  await r.field.focus();
  await page.locator('[data-slot="shortcut-caret"]').waitFor();
  await page.keyboard.press("Escape");
  await r.showsCaps([]);
  await r.leave();
  await r.showsCaps(["Super", "G"]);
  assert.equal(await page.locator('[data-slot="shortcut-caret"]').count(), 0);
  assert.equal(await page.getByText("Press desired key combination and press").count(), 0);
});

test("shortcut recorder: after a save, leaving the field or the tab shows the saved combination", async ({ page, origin }) => {
  const view = await openSettings(page, origin);
  const r = recorder(page);
  await r.field.focus();
  await page.keyboard.press("Shift+Control+KeyK");
  await page.keyboard.press("Enter");
  await waitForCalls(view, "replace_global_shortcut", 1);
  assert.deepEqual(await view.calls("replace_global_shortcut"), [{ params: "shift+ctrl+K" }]);
  await page.locator('[data-slot="shortcut-saved"]').waitFor();

  await r.field.focus();
  await page.keyboard.press("a");
  await r.showsCaps(["A"]);
  await r.leave();
  await r.showsCaps(["⇧", "Ctrl", "K"]);

  await page.getByRole("link", { name: "Security" }).click();
  await page.getByText("GitHub Token").waitFor();
  await page.getByRole("link", { name: "General" }).click();
  await r.showsCaps(["⇧", "Ctrl", "K"]);
});

test("shortcut recorder: a refused shortcut shows the backend's error until the next key", async ({ page, origin }) => {
  const view = await openSettings(page, origin);
  await view.respond("replace_global_shortcut", 'throw "invalid shortcut: the key is taken by another program"');
  const r = recorder(page);
  await r.field.focus();
  await page.keyboard.press("Alt+F5");
  await page.keyboard.press("Enter");
  const error = page.getByRole("alert");
  await error.waitFor();
  assert.equal((await error.textContent()).trim(), "Unable to save shortcut: invalid shortcut: the key is taken by another program");
  await r.showsCaps(["Alt", "F5"]);
  await page.keyboard.press("Alt+F6");
  await error.waitFor({ state: "detached" });
  await r.showsCaps(["Alt", "F6"]);
});

test("shortcut recorder: a shortcut refused at start shows its error until another is recorded", async ({ page, origin }) => {
  await openSettings(page, origin, {
    init: () => {
      globalThis.shortcutError = "unable to register global shortcut: cmd+G is already taken by another application";
    },
  });
  const r = recorder(page);
  const error = page.getByRole("alert");
  await error.waitFor();
  assert.equal(
    (await error.textContent()).trim(),
    "Unable to register global shortcut: cmd+G is already taken by another application",
  );
  await r.showsCaps(["Super", "G"]);
  await r.field.focus();
  await page.keyboard.press("Alt+F5");
  await error.waitFor({ state: "detached" });
  await page.keyboard.press("Enter");
  await page.getByRole("status", { name: "Shortcut saved" }).waitFor();
  assert.equal(await page.getByRole("alert").count(), 0);
});

test("the Security tab shows the token masked, its expiry in British English, and deletes it", async ({ page, origin }) => {
  const view = await openSettings(page, origin, { config: { tokenExpiry: "2026-03-05 10:00:00 UTC" } });
  await page.getByRole("link", { name: "Security" }).click();
  const token = page.getByRole("textbox", { name: "GitHub Token" });
  await eventually(async () => assert.equal(await token.inputValue(), "ghp_harness-token-not-real"));
  assert.equal(await token.getAttribute("type"), "password");
  assert.equal((await page.locator('[data-slot="token-expiry"]').textContent()).trim(), "Expires on 05 March 2026");
  await page.screenshot({ path: join(ARTIFACTS, "settings-security.png") });

  await page.getByRole("button", { name: "Show password" }).click();
  assert.equal(await token.getAttribute("type"), "text");
  await page.getByRole("button", { name: "Show password" }).click();
  assert.equal(await token.getAttribute("type"), "password");

  await page.getByRole("button", { name: "Delete Token" }).click();
  const confirm = page.getByRole("dialog", { name: "Delete GitHub Token?" });
  await confirm.getByText("This action cannot be undone and you will need to re-authenticate.").waitFor();
  await confirm.getByRole("button", { name: "Delete", exact: true }).click();
  await waitForCalls(view, "delete_token", 1);
  await confirm.waitFor({ state: "detached" });
});

test("a token without an expiry shows no expiry line; copy puts the token on the clipboard", async ({ page, origin }) => {
  await page.context().grantPermissions(["clipboard-read", "clipboard-write"], { origin });
  await openSettings(page, origin, { config: { tokenExpiry: null } });
  await page.getByRole("link", { name: "Security" }).click();
  const token = page.getByRole("textbox", { name: "GitHub Token" });
  await eventually(async () => assert.equal(await token.inputValue(), "ghp_harness-token-not-real"));
  assert.equal(await page.locator('[data-slot="token-expiry"]').count(), 0);

  const copy = page.getByRole("button", { name: "Copy password" });
  await copy.click();
  await copy.locator('[data-face="copied"]').waitFor();
  assert.equal(await page.evaluate(() => navigator.clipboard.readText()), "ghp_harness-token-not-real");
  await copy.locator('[data-face="copy"]').waitFor();
});

test("a new token from the dialog or a browser sign-in is fetched again", async ({ page, origin }) => {
  const view = await openSettings(page, origin);
  await page.getByRole("link", { name: "Security" }).click();
  const token = page.getByRole("textbox", { name: "GitHub Token" });
  await eventually(async () => assert.equal(await token.inputValue(), "ghp_harness-token-not-real"));

  await page.getByRole("button", { name: "Configure via PAT" }).click();
  const dialog = page.getByRole("dialog", { name: "Configure via PAT" });
  await dialog.getByRole("textbox", { name: "Token" }).fill("ghp_replacement42");
  await dialog.getByRole("button", { name: "Submit" }).click();
  await dialog.waitFor({ state: "detached" });
  await eventually(async () => assert.equal(await token.inputValue(), "ghp_replacement42"));

  await page.getByRole("button", { name: "Login with GitHub" }).click();
  await waitForCalls(view, "start_oauth_flow", 1);
  const before = (await view.calls("get_token")).length;
  await view.emit("AuthMessage", { authMessage: { ok: false, msg: "denied" } });
  await view.emit("AuthMessage", { authMessage: { ok: true, msg: null } });
  await waitForCalls(view, "get_token", before + 1);
});

test("the Feedback and About tabs", async ({ page, origin }) => {
  await openSettings(page, origin);
  await page.getByRole("link", { name: "About" }).click();
  await page.getByRole("heading", { name: "Revlane" }).waitFor();
  await page.getByText("Version: 0.1.0-harness").waitFor();
  await page.getByRole("img", { name: "app-logo" }).waitFor();
  await eventually(async () => assert.equal(await page.locator('[data-slot="settings-content"]').count(), 1, "the old tab has left"));
  await page.screenshot({ path: join(ARTIFACTS, "settings-about.png") });
  await page.getByRole("link", { name: "Feedback" }).click();
  await page.getByRole("heading", { name: "Share your feedback" }).waitFor();
  await eventually(async () => assert.equal(await page.locator('[data-slot="settings-content"]').count(), 1));
  await page.screenshot({ path: join(ARTIFACTS, "settings-feedback.png") });
});

import assert from "node:assert/strict";
import { eventually, pauseClock, snapshot, test, waitForRest, waitForStyle, waitForValue } from "./support.mjs";

for (const theme of ["dark", "light"]) {
  test(`building blocks and rows render in the ${theme} theme`, async ({ page, origin }) => {
    await page.setViewportSize({ width: 1100, height: 1900 });
    await page.goto(`${origin}/harness.html?gallery&theme=${theme}`);
    await page.getByText("Review Required").first().waitFor();
    await waitForValue(() => page.evaluate(() => document.documentElement.classList.contains("dark")), theme === "dark", {
      what: "the dark marker on the document",
    });

    // The page colour belongs to the theme; it changes with a 0.2 s transition.
    await waitForStyle(page, "#root", "background-color", theme === "dark" ? "rgb(34, 35, 43)" : "rgb(252, 252, 252)");

    // Every status has its label, and the merged one its colour.
    for (const label of ["Pull request building", "Pull request in draft", "Pull request failed",
      "Pull request changes requested", "Pull request has merge conflicts", "Pull request is ready for review",
      "Pull request has been merged"]) {
      await page.getByRole("img", { name: label }).first().waitFor();
    }
    await snapshot(page, `blocks-${theme}`, { fullPage: true });

    await page.getByRole("button", { name: "Open dialog" }).click();
    const dialog = page.getByRole("dialog", { name: "Status Legend" });
    await dialog.waitFor();
    await waitForRest(page, '[data-slot="dialog-content"]');
    await snapshot(page, `dialog-${theme}`);
    await page.keyboard.press("Escape");
    await eventually(async () => assert.equal(await dialog.count(), 0));
  });
}

test("the key caps of one and several symbols differ only in number", async ({ page, origin }) => {
  await page.goto(`${origin}/harness.html?gallery&theme=dark`);
  await page.getByText("Review Required").first().waitFor();
  const one = page.locator('[data-slot="shortcut-hint"]', { hasText: "Open" }).locator('[data-slot="key-cap"]');
  const two = page.locator('[data-slot="shortcut-hint"]', { hasText: "Help" }).locator('[data-slot="key-cap"]');
  assert.equal(await one.count(), 1);
  assert.equal(await two.count(), 2);
  const [a, b] = [await one.first().boundingBox(), await two.first().boundingBox()];
  assert.equal(a.height, b.height);
  assert.ok(a.height <= 20 && a.width >= 20);
});

test("the page brings its own typeface, asks no other host and never scrolls as a whole", async ({ page, origin }) => {
  const requests = [];
  page.on("request", (request) => requests.push(request.url()));
  await page.goto(`${origin}/harness.html?view=settings`);
  await page.getByRole("link", { name: "General" }).waitFor();
  const overflow = await page.evaluate(() => [getComputedStyle(document.body).overflow, getComputedStyle(document.body).overscrollBehaviorY]);
  assert.deepEqual(overflow, ["hidden", "none"]);
  // The bundled face is the one the text is drawn in, loaded from the page's own origin.
  await eventually(async () =>
    assert.ok(await page.evaluate(() => document.fonts.check('500 14px "Figtree Variable"') && document.fonts.status === "loaded")),
  );
  const faces = await page.evaluate(() => [...document.fonts].filter((face) => face.status === "loaded").map((face) => face.family));
  assert.ok(faces.some((family) => family.includes("Figtree Variable")), `loaded faces: ${faces}`);
  assert.ok(requests.some((url) => url.endsWith(".woff2")), "the font file was asked for");
  assert.deepEqual(requests.filter((url) => new URL(url).origin !== origin), []);
});

test("a setup window shows the setup view without asking for a profile", async ({ page, origin }) => {
  await page.goto(`${origin}/harness.html?view=setup`);
  await page.getByRole("heading", { name: "Welcome to Revlane" }).waitFor();
  const calls = await page.evaluate(() => window.__revlaneFake.calls.map((call) => call.name));
  assert.ok(!calls.includes("is_authenticated"));
  const radius = await page.evaluate(() => getComputedStyle(document.body).borderTopLeftRadius);
  assert.equal(radius, "0px", "a decorated view turns the rounded corners off");
});

// A bridge installed before the page runs, the way the desktop shell does it.
function installShell(view) {
  return (v) => {
    window.currentView = v;
    window.__shellCalls = [];
    window.revlane = {
      invoke: async (name, args) => {
        window.__shellCalls.push(name);
        if (name === "is_authenticated") {
          return { login: "shell-user", avatarUrl: "", email: "", url: "", organizations: { nodes: null }, tokenExpireAt: null };
        }
        return null;
      },
      listen: async () => () => {},
      openUrl: async () => {},
      hideWindow: async () => {},
    };
  };
}

test("the entry page answers from any path and uses the shell's bridge", async ({ page, origin }) => {
  await page.addInitScript(installShell(), "settings");
  await page.goto(`${origin}/some/deep/path`);
  await page.getByRole("link", { name: "General" }).waitFor();
  const calls = await page.evaluate(() => window.__shellCalls);
  assert.ok(calls.includes("is_authenticated") && calls.includes("notification_ask_permissions"));
  const rounded = await page.evaluate(() => getComputedStyle(document.body).borderTopLeftRadius);
  assert.equal(rounded, "0px");
});

test("the harness keeps a real bridge and installs no fake", async ({ page, origin }) => {
  await page.addInitScript(installShell(), "settings");
  await page.goto(`${origin}/harness.html?view=palette`);
  await page.getByRole("link", { name: "General" }).waitFor();
  assert.equal(await page.evaluate(() => window.__revlaneFake), undefined);
});

test("a tooltip opens after the pointer rests 600 ms and goes when it leaves", async ({ page, origin }) => {
  await page.clock.install();
  await page.goto(`${origin}/harness.html?gallery&theme=dark`);
  await pauseClock(page);
  const trigger = page.getByRole("button", { name: "Copy" });
  await trigger.hover();
  await page.clock.runFor(550);
  assert.equal(await page.getByRole("tooltip").count(), 0);
  await page.clock.runFor(100);
  await eventually(async () => assert.equal(await page.getByRole("tooltip").innerText(), "Copy the token"));
  await page.mouse.move(5, 5);
  await page.clock.runFor(50);
  await eventually(async () => assert.equal(await page.getByRole("tooltip").count(), 0));
});

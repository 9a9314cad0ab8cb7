import assert from "node:assert/strict";
import { openPalette } from "./palette-support.mjs";
import { afterNextPaint, eventually, pauseClock, snapshot, test, waitForRest, waitForStyle } from "./support.mjs";

for (const theme of ["dark", "light"]) {
  test(`the palette home page in the ${theme} theme`, async ({ page, origin }) => {
    const p = await openPalette(page, origin);
    await page.evaluate((t) => window.__revlaneFake.emit("ThemeChanged", { themeChanged: t }), theme);
    await waitForStyle(page, "#root", "background-color", theme === "dark" ? "rgb(34, 35, 43)" : "rgb(252, 252, 252)");
    await snapshot(page, `palette-home-${theme}`);
    assert.equal(await p.selectedText(), "Review Requested");
  });
}

const orgName = /^Fernhill Labs$/;

// Only the rows in view and two around them are in the document: a window tall
// enough for the whole home page lets a test read every row.
const TALL = { width: 750, height: 1100 };

test("Escape on the home page clears the text, then hides the window", async ({ page, origin }) => {
  const p = await openPalette(page, origin);
  await p.input.fill("kettle");
  await page.keyboard.press("Escape");
  assert.equal(await p.input.inputValue(), "");
  assert.equal(await p.hidden(), 0);
  await page.keyboard.press("Escape");
  await eventually(async () => assert.equal(await p.hidden(), 1));
  // Still on the home page.
  assert.equal(await p.selectedText(), "Review Requested");
});

test("Escape and Backspace go back one page when the input is empty; Backspace with text deletes", async ({ page, origin }) => {
  const p = await openPalette(page, origin);
  for (const back of ["Escape", "Backspace"]) {
    await page.keyboard.press("Enter"); // Review Requested
    await page.getByText("Parallelise the checksum pass").waitFor();
    assert.equal(await p.path(), "~/ReviewRequested");
    await page.keyboard.type("ab");
    await page.keyboard.press("Backspace");
    assert.equal(await p.input.inputValue(), "a");
    await page.keyboard.press("Backspace");
    assert.equal(await p.input.inputValue(), "");
    await page.keyboard.press(back);
    await page.getByRole("option", { name: /Dashboard/ }).waitFor();
    assert.equal(await p.path(), "", `the breadcrumb is cleared at home (${back})`);
    assert.equal(await p.hidden(), 0);
  }
});

test("breadcrumbs follow the way in and back", async ({ page, origin }) => {
  const p = await openPalette(page, origin);
  await p.selectOption(orgName);
  await page.keyboard.press("Tab");
  await page.getByRole("option", { name: /trellis/ }).waitFor();
  assert.equal(await p.path(), "~/fernhill-labs");

  await p.selectOption(/^trellis/);
  await page.keyboard.press("Tab");
  await page.getByRole("option", { name: /Releases/ }).waitFor();
  assert.equal(await p.path(), "~/fernhill-labs/trellis");

  await page.keyboard.press("Control+f");
  await page.getByText("Start typing to search in").waitFor();
  assert.equal(await p.path(), "~/fernhill-labs/trellis", "the code search keeps the path");
  assert.equal(await p.input.getAttribute("placeholder"), "Search code");

  await page.keyboard.press("Escape");
  await page.getByRole("option", { name: /Releases/ }).waitFor();
  assert.equal(await p.path(), "~/fernhill-labs/trellis", "back on the repository page, its breadcrumb stays");

  await page.keyboard.press("Escape");
  await page.getByRole("option", { name: /trellis/ }).waitFor();
  await page.keyboard.press("Escape");
  await page.getByRole("option", { name: /Dashboard/ }).waitFor();
  assert.equal(await p.path(), "");
});

test("Tab on a pull request or a fixed entry does nothing", async ({ page, origin }) => {
  const p = await openPalette(page, origin);
  for (const target of [/^Retry idempotent/, /^Dashboard$/]) {
    await p.selectOption(target);
    const before = await p.selectedText();
    await page.keyboard.press("Tab");
    await afterNextPaint(page);
    assert.equal(await p.path(), "");
    assert.equal(await p.selectedText(), before);
    assert.ok(await p.input.evaluate((input) => input === document.activeElement), "the focus stays in the input");
  }
  // Tab did move into pages where it should: a registered organization, and one
  // without a display name, registered by its login.
  await p.selectOption(orgName);
  await page.keyboard.press("Tab");
  await eventually(async () => assert.equal(await p.path(), "~/fernhill-labs"));
  await page.keyboard.press("Escape");
  await eventually(async () => assert.equal(await p.path(), ""));
  await p.selectOption(/^tidepool-oss$/);
  await page.keyboard.press("Tab");
  await eventually(async () => assert.equal(await p.path(), "~/tidepool-oss"));
});

for (const chord of ["Meta+f", "Control+f"]) {
  test(`${chord} opens the code search of a repository page, never from a pull request`, async ({ page, origin }) => {
    const p = await openPalette(page, origin);
    await p.selectOption(/^Retry idempotent/);
    await page.keyboard.press(chord);
    await afterNextPaint(page);
    assert.equal(await page.getByText("Start typing to search in").count(), 0);
    assert.equal(await p.input.getAttribute("placeholder"), "Search");

    await p.selectOption(/^tovah-quist\/kettle/);
    await page.keyboard.press("Tab");
    await page.getByRole("option", { name: /Releases/ }).waitFor();
    await page.keyboard.press("ArrowDown");
    await page.keyboard.press("ArrowDown"); // any entry of the page
    await page.keyboard.type("i");
    await page.keyboard.press(chord);
    await page.getByText("Start typing to search in").waitFor();
    assert.equal(await p.input.inputValue(), "", "the text is cleared");
    assert.equal(await page.locator('[data-slot="search-scope"]').innerText(), "tovah-quist/kettle");
  });
}

test('typing "pr" on the home page keeps every open pull request', async ({ page, origin }) => {
  const p = await openPalette(page, origin, {}, TALL);
  const titles = await page.locator('[data-slot="pull-request-row"] .font-medium').allInnerTexts();
  assert.equal(titles.length, 6);
  await p.input.fill("pr");
  for (const title of titles) await page.getByRole("option", { name: new RegExp(title.replace(/[.*+?^${}()|[\]\\]/g, "\\$&")) }).waitFor();
  assert.equal(await page.getByText("No results found.").count(), 0);

  await p.input.fill("zzqx");
  await page.getByText("No results found.").waitFor();
  await page.getByRole("img", { name: "dunno what you are looking for" }).waitFor();
  await snapshot(page, "page-no-results");
});

test('an empty "Mentioned" page shows its own empty state and never "No results found."', async ({ page, origin }) => {
  const p = await openPalette(page, origin, { mentioned: "empty" });
  await p.selectOption(/^Mentioned$/);
  await page.keyboard.press("Enter");
  await page.getByText("No pull requests to review").waitFor();
  await snapshot(page, "page-mentioned-empty");
  for (const text of ["x", "xyz"]) {
    await p.input.fill(text);
    await afterNextPaint(page);
    assert.equal(await page.getByText("No results found.").count(), 0);
  }
  await p.input.fill("");
  await page.keyboard.press("Escape");
  await page.getByRole("option", { name: /Dashboard/ }).waitFor();
  await p.input.fill("zzqx");
  await page.getByText("No results found.").waitFor();
});

test("pull requests of two repositories with one name share a group", async ({ page, origin }) => {
  await openPalette(page, origin);
  await page.keyboard.press("Enter");
  const loom = page.getByRole("group", { name: "loom" });
  await loom.waitFor();
  const rows = await loom.getByRole("option").allInnerTexts();
  assert.equal(rows.length, 2);
  assert.ok(rows[0].includes("fernhill-labs/loom") && rows[1].includes("quillwork/loom"));
  const headings = await page.locator('[data-slot="list-group-heading"]').allInnerTexts();
  assert.deepEqual(headings, ["loom", "atlas-router", "inkwell"]);
});

test('"wiki" on a repository page leaves the wiki entry', async ({ page, origin }) => {
  const p = await openPalette(page, origin);
  await p.selectOption(/^fernhill-labs\/atlas-router/);
  await page.keyboard.press("Tab");
  await page.getByRole("option", { name: /Workflows/ }).waitFor();
  await p.input.fill("wiki");
  await eventually(async () => assert.deepEqual(await p.options.allInnerTexts(), ["Wiki"]));
  assert.equal(await p.selectedText(), "Wiki");
  await page.keyboard.press("Enter");
  await eventually(async () => assert.deepEqual(await p.opened(), ["https://github.com/fernhill-labs/atlas-router/wiki"]));
});

test('the code search of an organization with "fix"', async ({ page, origin }) => {
  const p = await openPalette(page, origin);
  await p.selectOption(orgName);
  await page.keyboard.press("Control+f");
  await page.getByText("Start typing to search in").waitFor();
  await page.keyboard.press("Enter");
  await afterNextPaint(page);
  // Checked once more below: the search typed next is the only address opened.
  assert.deepEqual(await p.opened(), [], "no text, no search");
  await page.keyboard.type("fix");
  await page.getByText('"fix"').waitFor();
  await page.keyboard.press("Enter");
  await eventually(async () => assert.equal((await p.opened()).length, 1));
  await afterNextPaint(page);
  assert.equal((await p.opened()).length, 1);
  const url = new URL((await p.opened())[0]);
  assert.equal(`${url.origin}${url.pathname}`, "https://github.com/search");
  assert.equal(url.searchParams.get("q"), "org:fernhill-labs fix");
  assert.equal(url.searchParams.get("type"), "code");
});

for (const failOpenUrl of [false, true]) {
  test(`the palette returns home 250 ms after opening an address${failOpenUrl ? ", also when opening failed" : ""}`, async ({ page, origin }) => {
    await page.clock.install();
    const p = await openPalette(page, origin, { failOpenUrl, latencyMs: 0 });
    // From here on the page's time moves only when the test says so.
    await pauseClock(page);
    await page.keyboard.press("Enter");
    await page.getByText("Parallelise the checksum pass").waitFor();
    await p.input.fill("kern");
    await eventually(async () => assert.match(await p.selectedText(), /Kerning tables/));
    await page.keyboard.press("Enter");
    await page.clock.runFor(10);
    await eventually(async () => assert.equal((await p.opened()).length, 1));
    await page.clock.runFor(200);
    assert.equal(await p.path(), "~/ReviewRequested", "not yet");
    assert.equal(await p.input.inputValue(), "kern");
    await page.clock.runFor(60);
    await eventually(async () => assert.equal(await p.path(), ""));
    assert.equal(await p.input.inputValue(), "");
    await page.getByRole("option", { name: /Dashboard/ }).waitFor();
    assert.equal(await p.hidden(), 0, "the palette never hides itself after opening");
  });
}

test("an update offer appears only for an event with a payload, and Control-U restarts", async ({ page, origin }) => {
  const p = await openPalette(page, origin);
  await eventually(async () => assert.equal(await p.fake(() => window.__revlaneFake.listenerCount("UpdateInstalled")), 1));
  await p.fake(() => window.__revlaneFake.emit("UpdateInstalled"));
  await p.fake(() => window.__revlaneFake.emit("UpdateInstalled", null));
  await afterNextPaint(page);
  assert.equal(await page.getByRole("button", { name: /Restart to Update/ }).count(), 0);
  await page.keyboard.press("Control+u");
  assert.deepEqual(await p.calls("restart_app"), []);

  await p.fake(() =>
    window.__revlaneFake.emit("UpdateInstalled", {
      updateInstalled: { body: "Faster start", current_version: "0.1.0", version: "0.2.0", date: null },
    }),
  );
  await page.getByRole("button", { name: /Restart to Update/ }).waitFor();
  await waitForRest(page, '[data-slot="update-notice"]');
  await snapshot(page, "palette-update-notice");
  await page.keyboard.press("Control+u");
  await eventually(async () => assert.equal((await p.calls("restart_app")).length, 1));
  await page.getByRole("button", { name: /Restart to Update/ }).click();
  await eventually(async () => assert.equal((await p.calls("restart_app")).length, 2));
});

test("the help dialog opens with Command-/ or Control-/ and closes with Escape", async ({ page, origin }) => {
  const p = await openPalette(page, origin);
  for (const chord of ["Meta+/", "Control+/"]) {
    await page.keyboard.press(chord);
    const dialog = page.getByRole("dialog", { name: "Status Legend" });
    await dialog.waitFor();
    await dialog.getByText("Need to resolve merge conflicts").waitFor();
    await eventually(async () => assert.equal(await dialog.getByRole("button", { name: "Close" }).evaluate((b) => b === document.activeElement), true));
    await page.keyboard.press("Escape");
    await eventually(async () => assert.equal(await dialog.count(), 0));
    await eventually(async () => assert.ok(await p.input.evaluate((i) => i === document.activeElement)));
    assert.equal(await p.hidden(), 0);
  }
});

test("both pull-request lists are fetched at start; the monitor starts 20 seconds later", async ({ page, origin }) => {
  await page.clock.install();
  const p = await openPalette(page, origin, { latencyMs: 0 });
  await pauseClock(page, 100);
  await eventually(async () => {
    const filters = (await p.calls("find_pull_requests")).map((args) => args.filter).sort();
    assert.deepEqual(filters, ["mentionned", "reviewRequested"]);
  });
  // The lists are asked for when the palette is first shown, which is when the
  // monitor's 20 seconds start; some of them went by before the clock stopped.
  const sinceShown = await page.evaluate(() => performance.now() - window.__revlaneFake.callsOf("find_pull_requests")[0].at);
  await page.clock.runFor(Math.max(0, Math.floor(19_500 - sinceShown)));
  assert.equal((await p.calls("monitor_review_requested")).length, 0);
  await page.clock.runFor(1_000);
  await eventually(async () => assert.equal((await p.calls("monitor_review_requested")).length, 1));
});

test("the list keys: wrap-around, first and last, groups, and hovering moves nothing", async ({ page, origin }) => {
  const p = await openPalette(page, origin);
  await page.keyboard.press("ArrowUp");
  assert.match(await p.selectedText(), /quillwork\/inkwell/, "up from the first wraps to the last");
  await page.keyboard.press("ArrowDown");
  assert.equal(await p.selectedText(), "Review Requested");
  await page.keyboard.press("Control+n");
  assert.equal(await p.selectedText(), "Mentioned");
  await page.keyboard.press("Control+k");
  assert.equal(await p.selectedText(), "Review Requested");
  await page.keyboard.press("Alt+ArrowDown");
  assert.equal(await p.selectedText(), "Dashboard");
  await page.keyboard.press("Alt+ArrowDown");
  assert.match(await p.selectedText(), /^Retry idempotent/);
  await page.keyboard.press("End");
  assert.match(await p.selectedText(), /quillwork\/inkwell/);
  // The last item and its group are scrolled into view.
  assert.ok(await p.selected.isVisible());
  await page.keyboard.press("Home");
  assert.equal(await p.selectedText(), "Review Requested");
  await page.keyboard.press("Control+ArrowDown");
  assert.match(await p.selectedText(), /quillwork\/inkwell/);
  await page.keyboard.press("Meta+ArrowUp");
  assert.equal(await p.selectedText(), "Review Requested");

  await page.getByRole("option", { name: /Issues/ }).hover();
  await page.mouse.move(300, 260);
  assert.equal(await p.selectedText(), "Review Requested");
  await page.getByRole("option", { name: /^Issues/ }).click();
  await eventually(async () => assert.deepEqual(await p.opened(), ["https://github.com/issues"]));
});

test("a page that waits shows a skeleton of 7 rows, and every page is screenshot", async ({ page, origin }) => {
  const p = await openPalette(page, origin);
  await snapshot(page, "page-home");

  // The organization's repositories come only when the test lets them.
  await p.fake(() => window.__revlaneFake.hold("find_repositories"));
  await p.selectOption(orgName);
  await page.keyboard.press("Tab");
  const skeleton = page.locator('[data-slot="list-skeleton"]');
  await skeleton.waitFor();
  assert.equal(await skeleton.getAttribute("aria-busy"), "true");
  assert.equal(await skeleton.locator('[data-slot="list-skeleton-row"]').count(), 7);
  await snapshot(page, "page-skeleton");
  await p.fake(() => window.__revlaneFake.release("find_repositories"));
  await page.getByRole("option", { name: /trellis/ }).waitFor();
  assert.equal(await skeleton.count(), 0);
  await snapshot(page, "page-org");

  await p.selectOption(/^compass-ui/);
  await page.keyboard.press("Tab");
  await page.getByRole("option", { name: /Releases/ }).waitFor();
  const workflowsAsked = await p.calls("find_workflows");
  assert.deepEqual(workflowsAsked.at(-1), { params: { owner: "fernhill-labs", repository: "compass-ui" } });
  await snapshot(page, "page-repository");

  await page.keyboard.press("Meta+f");
  await page.keyboard.type("useState");
  await page.getByText('"useState"').waitFor();
  await snapshot(page, "page-code-search");
  for (let i = 0; i < 10; i++) await page.keyboard.press("Backspace");
  await page.keyboard.press("Escape");
  await page.keyboard.press("Escape");
  await page.keyboard.press("Escape");
  await page.getByRole("option", { name: /Dashboard/ }).waitFor();
  await page.keyboard.press("Enter");
  await page.getByText("Parallelise the checksum pass").waitFor();
  await snapshot(page, "page-review-requested");
});

const searchedFor = async (p) => (await p.calls("find_repositories")).map((a) => a.params.query);

test("typing on an organization page asks the backend 250 ms after the last key and waits on the skeleton", async ({ page, origin }) => {
  await page.clock.install();
  const p = await openPalette(page, origin, { latencyMs: 0 });
  await p.selectOption(orgName);
  await page.keyboard.press("Tab");
  await page.getByRole("option", { name: /trellis/ }).waitFor();

  // From here on the page's time moves only when the test says so.
  await pauseClock(page);
  await p.fake(() => window.__revlaneFake.hold("find_repositories"));
  await page.keyboard.type("com");
  await page.clock.runFor(200);
  // (The first search may have been asked again once stale; only the typed text matters here.)
  const typed = async () => (await searchedFor(p)).filter((query) => query !== "");
  assert.deepEqual(await typed(), []);
  // The typed text filters the rows shown meanwhile.
  await eventually(async () => assert.match(await p.selectedText(), /^compass-ui/));
  await page.clock.runFor(60);
  await eventually(async () => assert.deepEqual(await typed(), ["com"]));
  await page.locator('[data-slot="list-skeleton"]').waitFor();

  await p.fake(() => window.__revlaneFake.release("find_repositories"));
  await page.clock.resume();
  await page.getByRole("option", { name: /compass-ui/ }).waitFor();
  assert.deepEqual(await typed(), ["com"]);
});

test("an organization page whose search failed searches again when the text changes", async ({ page, origin }) => {
  await page.clock.install();
  const p = await openPalette(page, origin, { latencyMs: 0 });
  await pauseClock(page);
  await p.fake(() =>
    window.__revlaneFake.respond("find_repositories", (args, usual) => {
      if (args.params.query === "") throw "invalid request:  Service Unavailable";
      return usual();
    }),
  );
  await p.selectOption(orgName);
  await page.keyboard.press("Tab");
  await page.locator('[data-slot="list-skeleton"]').waitFor();
  await page.clock.runFor(8_000); // three retries after 1, 2 and 4 seconds
  await page.getByRole("alert").getByText("Invalid request:  Service Unavailable").waitFor();
  assert.deepEqual(await searchedFor(p), ["", "", "", ""]);

  await page.keyboard.type("com");
  await page.clock.runFor(300);
  await page.clock.resume();
  await page.getByRole("option", { name: /compass-ui/ }).waitFor();
  assert.equal(await page.getByRole("alert").count(), 0);
  assert.ok((await searchedFor(p)).includes("com"));
});

test('a pull-request page whose empty list is filled by a refetch shows "No results found." again', async ({ page, origin }) => {
  await page.clock.install();
  const p = await openPalette(page, origin, { mentioned: "empty", latencyMs: 0 });
  await p.selectOption(/^Mentioned$/);
  await page.keyboard.press("Enter");
  await page.getByText("No pull requests to review").waitFor();

  // New mentions arrive; the page is shown again once its result is stale.
  await p.fake(() => window.__revlaneFake.respond("find_pull_requests", (args, usual) => usual({ filter: "reviewRequested" })));
  await page.keyboard.press("Escape");
  await page.getByRole("option", { name: /Dashboard/ }).waitFor();
  await page.clock.fastForward(2_000);
  await p.selectOption(/^Mentioned$/);
  await page.keyboard.press("Enter");
  await page.getByText("Parallelise the checksum pass").waitFor();
  assert.equal(await page.getByText("No pull requests to review").count(), 0);

  await p.input.fill("zzqx");
  await page.getByText("No results found.").waitFor();
});

test("after a click on a row the keyboard stays in the search input", async ({ page, origin }) => {
  const p = await openPalette(page, origin);
  const inputHasFocus = () => p.input.evaluate((input) => input === document.activeElement);
  await page.getByRole("option", { name: /Review Requested/ }).click();
  await page.getByText("Parallelise the checksum pass").waitFor();
  assert.ok(await inputHasFocus(), "the focus stays in the input");

  await page.keyboard.press("Escape");
  await page.getByRole("option", { name: /Dashboard/ }).waitFor();
  assert.equal(await p.path(), "");
  await page.keyboard.type("dash");
  assert.equal(await p.input.inputValue(), "dash");
  await eventually(async () => assert.equal(await p.selectedText(), "Dashboard"));

  // A click anywhere else in the palette leaves the keyboard where it is too.
  for (const target of ['[data-slot="palette-footer"]', '[data-slot="palette-list"]', '[data-slot="list-group-heading"]', '[data-slot="search-bar"] svg']) {
    await page.locator(target).first().click({ position: { x: 3, y: 3 } });
    assert.ok(await inputHasFocus(), `the focus stays in the input after a click on ${target}`);
  }
  await page.keyboard.press("Escape");
  assert.equal(await p.input.inputValue(), "");
  await page.keyboard.press("Escape");
  await eventually(async () => assert.equal(await p.hidden(), 1));
});

test('the words of an entry find it: "review requested" selects Review Requested', async ({ page, origin }) => {
  const p = await openPalette(page, origin);
  await p.input.fill("review requested");
  await eventually(async () => assert.equal(await p.selectedText(), "Review Requested"));
  assert.equal(await page.getByText("No results found.").count(), 0);
  await p.input.fill("atlas router");
  await eventually(async () => assert.match(await p.selectedText(), /^fernhill-labs\/atlas-router/));
});

test("the repository page lists its sections and counts; Workflows only with workflows", async ({ page, origin }) => {
  const p = await openPalette(page, origin);
  const sections = async () => (await p.options.allInnerTexts()).map((t) => t.replace(/\s+/g, " ").trim());

  await p.selectOption(/^fernhill-labs\/atlas-router/);
  await page.keyboard.press("Tab");
  await page.getByRole("option", { name: /Releases/ }).waitFor();
  assert.deepEqual(await sections(), [
    "fernhill-labs/atlas-router", "Pull Requests(5)", "Issues(13)", "Discussions(12)", "Project", "Wiki", "Actions", "Workflows", "Releases",
  ]);
  await p.selectOption(/^Workflows$/);
  await page.keyboard.press("Enter");
  await afterNextPaint(page);
  assert.deepEqual(await p.opened(), [], "Workflows opens nothing");
  // The next entry opens its page, and it is the only address opened.
  await p.selectOption(/^Releases$/);
  await page.keyboard.press("Enter");
  await eventually(async () => assert.deepEqual(await p.opened(), ["https://github.com/fernhill-labs/atlas-router/releases"]));
  // Opening returns the palette to the home page.
  await page.getByRole("option", { name: /Dashboard/ }).waitFor();
  await eventually(async () => assert.equal(await p.path(), ""));

  await p.selectOption(/^tovah-quist\/dotfiles/);
  await page.keyboard.press("Tab");
  await page.getByRole("option", { name: /Releases/ }).waitFor();
  assert.deepEqual(await sections(), ["tovah-quist/dotfiles", "Pull Requests(1)", "Wiki", "Actions", "Releases"]);
  await p.selectOption(/^Pull Requests/);
  await page.keyboard.press("Enter");
  await eventually(async () => assert.equal((await p.opened()).length, 2));
  assert.equal((await p.opened())[1], "https://github.com/tovah-quist/dotfiles/pulls");
});

test("organizations: none without any, an unnamed one is found through its login", async ({ page, origin }) => {
  let p = await openPalette(page, origin, { organizations: "none" }, TALL);
  await page.getByRole("group", { name: "Repositories" }).waitFor();
  assert.equal(await page.getByRole("group", { name: "Organizations" }).count(), 0);

  p = await openPalette(page, origin, {}, TALL);
  const organizations = page.getByRole("group", { name: "Organizations" });
  assert.equal(await organizations.getByRole("option").count(), 3);
  await p.input.fill("tidepool");
  await eventually(async () => assert.match(await p.selected.getAttribute("data-value"), /^tidepool-oss$/));
  // Its row shows the login where the name is empty.
  assert.equal(await p.selectedText(), "tidepool-oss");
  await page.keyboard.press("Enter");
  await eventually(async () => assert.deepEqual(await p.opened(), ["https://github.com/tidepool-oss"]));
});

test("a page whose query keeps failing shows the failure in place; the palette still goes back", async ({ page, origin }) => {
  await page.clock.install();
  const p = await openPalette(page, origin, { latencyMs: 0 });
  await pauseClock(page);
  await page.evaluate(() =>
    window.__revlaneFake.respond("find_workflows", () => {
      throw "invalid request:  Not Found";
    }),
  );
  await p.selectOption(/^tovah-quist\/kettle/);
  await page.keyboard.press("Tab");
  await page.locator('[data-slot="list-skeleton"]').waitFor();
  await page.clock.runFor(8_000); // three retries after 1, 2 and 4 seconds
  await page.getByRole("alert").getByText("Invalid request:  Not Found").waitFor();
  assert.equal((await p.calls("find_workflows")).length, 4);
  assert.equal(await p.path(), "~/tovah-quist/kettle");

  await page.keyboard.press("Escape");
  await page.getByRole("option", { name: /Dashboard/ }).waitFor();
  assert.equal(await page.getByRole("alert").count(), 0);
});

// The home page with about 1,000 entries (500 pull requests, 500 repositories):
// only the rows in view are in the document, and the keys, the selection and
// the filter still reach every entry.
import assert from "node:assert/strict";
import { openPalette } from "./palette-support.mjs";
import { eventually, test } from "./support.mjs";

const MANY = { manyItems: 500 };
const LAST_REPOSITORY = /^fernhill-labs\/project-499/;

async function openLongPalette(page, origin) {
  const p = await openPalette(page, origin, MANY);
  await eventually(async () => assert.ok((await p.view()).entries > 1000, "the list has every entry"));
  return p;
}

// The input's active descendant is the selected option.
async function activeDescendantIsSelected(page, p) {
  const active = await p.input.getAttribute("aria-activedescendant");
  assert.ok(active, "the input names its active descendant");
  assert.equal(await p.selected.getAttribute("id"), active);
}

test("with 1,000 entries only the rows in view are in the document; End reaches the last and Enter opens it", async ({ page, origin }) => {
  const p = await openLongPalette(page, origin);
  const start = await p.view();
  assert.ok(start.rendered < 60, `${start.rendered} options in the document`);
  assert.equal(await p.selectedText(), "Review Requested");

  await page.keyboard.press("End");
  await eventually(async () => assert.match(await p.selectedText(), LAST_REPOSITORY));
  await eventually(async () => assert.ok((await p.view()).selectedInView, "the last entry is scrolled into view"));
  await activeDescendantIsSelected(page, p);
  assert.ok((await p.view()).rendered < 60);
  await page.keyboard.press("Enter");
  await eventually(async () => assert.deepEqual(await p.opened(), ["https://github.com/fernhill-labs/project-499"]));

  await page.keyboard.press("Home");
  await eventually(async () => assert.equal(await p.selectedText(), "Review Requested"));
  await eventually(async () => assert.equal((await p.view()).scrollTop, 0, "the heading of the first group shows too"));
  await activeDescendantIsSelected(page, p);
});

test("with 1,000 entries the selection moves past the rendered rows and stays in the document when scrolled away", async ({ page, origin }) => {
  const p = await openLongPalette(page, origin);
  const { rendered } = await p.view();
  // Past every row that was in the document at the start.
  for (let i = 0; i < rendered + 5; i++) await page.keyboard.press("ArrowDown");
  const title = await p.selectedText();
  await eventually(async () => assert.ok((await p.view()).selectedInView, `${title} is in view`));
  await activeDescendantIsSelected(page, p);

  // Scrolled far away with the wheel, the selected option stays in the document
  // and the next key moves on from it, back into view.
  await page.locator('[data-slot="palette-list"]').hover();
  await page.mouse.wheel(0, 20_000);
  await eventually(async () => assert.ok((await p.view()).scrollTop > 10_000, "the list scrolled"));
  assert.equal(await p.selectedText(), title);
  await activeDescendantIsSelected(page, p);
  await page.keyboard.press("ArrowUp");
  await eventually(async () => assert.ok((await p.view()).selectedInView, "the selection is back in view"));
  assert.notEqual(await p.selectedText(), title);

  // Alt with an arrow goes from group to group, heading and all.
  await page.keyboard.press("Alt+ArrowDown");
  await eventually(async () => assert.match(await p.selectedText(), /^Fernhill Labs/));
  await eventually(async () => assert.ok((await p.view()).selectedInView));
  assert.ok(await page.locator('[data-slot="list-group-heading"]', { hasText: "Organizations" }).isVisible());
  await page.keyboard.press("Alt+ArrowDown");
  await eventually(async () => assert.match(await p.selectedText(), /^tovah-quist\/project-0/));
});

test("with 1,000 entries a filter that leaves fewer entries than the selected one's place selects the first, in view", async ({ page, origin }) => {
  const p = await openLongPalette(page, origin);
  await page.keyboard.press("End");
  await eventually(async () => assert.ok((await p.view()).scrollTop > 10_000));

  await p.input.fill("project-49");
  // A few dozen repositories: project-49, project-490, project-149, ...
  await eventually(async () => assert.ok((await p.view()).entries < 40));
  await eventually(async () => assert.match(await p.selectedText(), /^fernhill-labs\/project-49\b/));
  const view = await p.view();
  assert.equal(view.scrollTop, 0);
  assert.ok(view.selectedInView);
  await activeDescendantIsSelected(page, p);

  await p.input.fill("zzqx");
  await page.getByText("No results found.").waitFor();
  assert.equal((await p.view()).rendered, 0);
  assert.equal(await p.input.getAttribute("aria-activedescendant"), null);

  await p.input.fill("");
  await eventually(async () => assert.ok((await p.view()).entries > 1000));
  await eventually(async () => assert.equal(await p.selectedText(), "Review Requested"));
  assert.equal((await p.view()).scrollTop, 0);
});

test("with 1,000 entries another page starts at its top, and so does the home page on the way back", async ({ page, origin }) => {
  const p = await openLongPalette(page, origin);
  await page.keyboard.press("End");
  await eventually(async () => assert.ok((await p.view()).scrollTop > 10_000));
  await page.keyboard.press("Tab");
  await page.getByRole("option", { name: /Releases/ }).waitFor();
  await eventually(async () => assert.match(await p.selectedText(), LAST_REPOSITORY));
  assert.equal((await p.view()).scrollTop, 0);

  await page.keyboard.press("Escape");
  await eventually(async () => assert.equal(await p.selectedText(), "Review Requested"));
  const home = await p.view();
  assert.equal(home.scrollTop, 0);
  assert.ok(home.entries > 1000);
});

// What each option in the document shows: its entry, its text, its pictures and icons.
function renderedRows(page) {
  return page.evaluate(() => ({
    filter: document.querySelector('[data-slot="palette-rows"]')?.getAttribute("data-filter"),
    options: [...document.querySelectorAll('[role="option"]')].map((option) => ({
      id: option.id,
      value: option.getAttribute("data-value"),
      selected: option.getAttribute("aria-selected"),
      text: option.innerText,
      images: [...option.querySelectorAll("img")].map((img) => img.getAttribute("src")),
      icons: [...option.querySelectorAll("svg")].map((svg) => svg.getAttribute("aria-label") ?? svg.getAttribute("class")),
    })),
  }));
}

test("with 1,000 entries a row that another entry takes over shows only that entry", async ({ page, origin }) => {
  // Typed a key at a time, rows in view pass from entry to entry; each text's rows
  // must come to be exactly those of the same text filled in on a fresh page.
  const texts = ["f", "fi", "fix", "fi", "f", "", "project-4", "project-", "p", "pro"];
  const p = await openLongPalette(page, origin);
  const other = await page.context().newPage();
  for (const text of texts) {
    await p.input.fill(text);
    const fresh = await openLongPalette(other, origin);
    await fresh.input.fill(text);
    await eventually(async () => {
      const [typed, filled] = [await renderedRows(page), await renderedRows(other)];
      assert.equal(typed.filter, text);
      assert.ok(typed.options.length > 0, `rows for "${text}"`);
      assert.deepEqual(typed, filled, `the rows for "${text}"`);
    });
  }
});

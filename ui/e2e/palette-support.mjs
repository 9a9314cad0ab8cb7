import assert from "node:assert/strict";
import { eventually } from "./support.mjs";

// Opens the palette in the harness. `config` reaches the fake bridge before
// the page's scripts run.
export async function openPalette(page, origin, config = {}, size = { width: 750, height: 500 }) {
  await page.setViewportSize(size);
  await page.addInitScript((c) => {
    window.__revlaneFakeConfig = c;
  }, config);
  await page.goto(`${origin}/harness.html?view=palette`);
  await page.getByRole("option", { name: /Review Requested/ }).waitFor();
  return palette(page);
}

export function palette(page) {
  const input = page.getByRole("combobox");
  const selected = page.locator('[role="option"][aria-selected="true"]');
  return {
    input,
    selected,
    options: page.getByRole("option"),
    breadcrumb: page.locator('[data-slot="breadcrumb"]'),
    async selectedText() {
      return (await selected.innerText()).trim();
    },
    async fake(fn, arg) {
      return page.evaluate(fn, arg);
    },
    async calls(name) {
      return page.evaluate((n) => window.__revlaneFake.callsOf(n).map((c) => c.args), name);
    },
    async opened() {
      return page.evaluate(() => [...window.__revlaneFake.opened]);
    },
    async hidden() {
      return page.evaluate(() => window.__revlaneFake.hidden);
    },
    async path() {
      return (await this.breadcrumb.count()) ? (await this.breadcrumb.innerText()).replace(/\s/g, "") : "";
    },
    // Moves the selection down until an option whose text matches is selected.
    async selectOption(pattern) {
      for (let i = 0; i < 60; i++) {
        if (pattern.test(await this.selectedText())) return;
        await page.keyboard.press("ArrowDown");
      }
      throw new Error(`no option matches ${pattern}`);
    },
    // The list's scroll position and what it shows: the options in the document,
    // the entries it has, and whether the selected option is wholly in view.
    async view() {
      return page.evaluate(() => {
        const list = document.querySelector('[role="listbox"]');
        const options = list.querySelectorAll('[role="option"]');
        const option = list.querySelector('[role="option"][aria-selected="true"]');
        const box = list.getBoundingClientRect();
        const row = option?.getBoundingClientRect();
        return {
          scrollTop: list.scrollTop,
          rendered: options.length,
          entries: Number(options[0]?.getAttribute("aria-setsize") ?? 0),
          selectedInView: !!row && row.top >= box.top - 0.5 && row.bottom <= box.bottom + 0.5,
        };
      });
    },
    async expectEventually(check) {
      return eventually(check);
    },
    assert,
  };
}

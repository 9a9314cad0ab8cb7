import assert from "node:assert/strict";
import { join } from "node:path";
import { openPalette } from "./palette-support.mjs";
import { ARTIFACTS, eventually, test } from "./support.mjs";

for (const theme of ["dark", "light"]) {
  test(`the palette home page in the ${theme} theme`, async ({ page, origin }) => {
    const p = await openPalette(page, origin);
    await page.evaluate((t) => window.__revlaneFake.emit("ThemeChanged", { themeChanged: t }), theme);
    await page.waitForTimeout(300);
    await page.screenshot({ path: join(ARTIFACTS, `palette-home-${theme}.png`) });
    assert.equal(await p.selectedText(), "Review Requested");
  });
}

import { describe, expect, it } from "vitest";
import { inPageCommandKey, keyCapLabel } from "./keys";

describe("key caps", () => {
  it.each([
    ["⌘", "Super", "⌘"],
    ["cmd", "Super", "⌘"],
    ["ctrl", "Ctrl", "ctrl"],
    ["⌥", "Alt", "⌥"],
    ["⇧", "⇧", "⇧"],
    ["G", "G", "G"],
  ])("%s shows as %s on Linux and %s on a Mac", (key, linux, mac) => {
    expect(keyCapLabel(key, false)).toBe(linux);
    expect(keyCapLabel(key, true)).toBe(mac);
  });

  it("names Control for the page's own shortcuts on Linux", () => {
    expect(inPageCommandKey(false)).toBe("Ctrl");
    expect(inPageCommandKey(true)).toBe("⌘");
  });
});

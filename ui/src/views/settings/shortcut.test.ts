import { describe, expect, it } from "vitest";
import { combinationOf, formatShortcut, isComplete, mainKeyValue, parseShortcut, shortcutLabel } from "./shortcut";

const noModifiers = { shiftKey: false, ctrlKey: false, metaKey: false, altKey: false };

describe("shortcut texts", () => {
  it.each([
    ["cmd+G", ["⌘"], "G"],
    ["shift+ctrl+cmd+alt+K", ["⇧", "ctrl", "⌘", "⌥"], "K"],
    ["alt+shift+ArrowUp", ["⌥", "⇧"], "↑"],
    ["ctrl+Backspace", ["ctrl"], "⌫"],
    ["cmd+", ["⌘"], null],
    ["", [], null],
  ])("%s reads as its modifiers in order and its main key", (text, modifiers, main) => {
    const combination = parseShortcut(text);
    expect(combination.modifiers.map((m) => m.symbol)).toEqual(modifiers);
    expect(combination.mainKey?.symbol ?? null).toBe(main);
  });

  it.each(["cmd+G", "shift+ctrl+cmd+alt+K", "alt+End", "ctrl+NUM5"])("%s is written back unchanged", (text) => {
    expect(formatShortcut(parseShortcut(text))).toBe(text);
  });

  it("is complete only with a main key and a modifier", () => {
    expect(isComplete(parseShortcut("cmd+G"))).toBe(true);
    expect(isComplete(parseShortcut("G"))).toBe(false);
    expect(isComplete(parseShortcut("shift+ctrl"))).toBe(false);
  });
});

describe("recorded keys", () => {
  it.each([
    ["KeyA", "A"],
    ["KeyZ", "Z"],
    ["Digit0", "0"],
    ["F1", "F1"],
    ["F12", "F12"],
    ["F13", null],
    ["Backquote", "`"],
    ["Backslash", "\\"],
    ["BracketLeft", "["],
    ["Quote", "'"],
    ["Slash", "/"],
    ["End", "End"],
    ["Space", "Space"],
    ["PrintScreen", "PrintScreen"],
    ["Numpad7", "NUM7"],
    ["NumpadEnter", "ENTER"],
    ["NumpadMultiply", "*"],
    ["AudioVolumeMute", "VOLUMEMUTE"],
    ["MediaTrackPrevious", "MEDIATRACKPREV"],
    ["ShiftLeft", null],
    ["MetaLeft", null],
    ["CapsLock", null],
    ["NumLock", null],
  ])("key code %s gives %s", (code, value) => {
    expect(mainKeyValue(code)).toBe(value);
  });

  it("takes the held modifiers in the order shift, ctrl, cmd, alt", () => {
    const combination = combinationOf({ code: "KeyK", shiftKey: true, ctrlKey: true, metaKey: true, altKey: true });
    expect(formatShortcut(combination)).toBe("shift+ctrl+cmd+alt+K");
  });

  it("counts the Super key as cmd however the engine reports it", () => {
    const viaModifierState = combinationOf({ code: "KeyG", ...noModifiers, getModifierState: (key) => key === "OS" });
    expect(formatShortcut(viaModifierState)).toBe("cmd+G");
    expect(formatShortcut(combinationOf({ code: "MetaLeft", ...noModifiers, metaKey: true }))).toBe("cmd");
  });
});

describe("shortcut labels", () => {
  it.each([
    ["cmd+G", "Super+G"],
    ["ctrl+alt+K", "Ctrl+Alt+K"],
    ["alt+shift+cmd+ctrl+F12", "Shift+Ctrl+Alt+Super+F12"],
    ["ctrl++", "Ctrl++"],
  ])("%s is shown as the desktop names it: %s", (text, label) => {
    expect(shortcutLabel(text)).toBe(label);
  });
});

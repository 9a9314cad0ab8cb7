// A recorded key combination and its text form ("shift+cmd+K"), read from
// and written to the `globalShortcut` setting.

export type ModifierValue = "shift" | "ctrl" | "cmd" | "alt";

export interface Key {
  value: string;
  symbol: string;
}

export interface Combination {
  modifiers: Key[];
  mainKey: Key | null;
}

export const EMPTY_COMBINATION: Combination = { modifiers: [], mainKey: null };

const MODIFIER_ORDER: ModifierValue[] = ["shift", "ctrl", "cmd", "alt"];

const SYMBOLS: Record<string, string> = {
  ctrl: "ctrl",
  shift: "⇧",
  alt: "⌥",
  cmd: "⌘",
  Backspace: "⌫",
  Enter: "↵",
  ArrowUp: "↑",
  ArrowDown: "↓",
  ArrowLeft: "←",
  ArrowRight: "→",
};

export function symbolOf(value: string): string {
  return SYMBOLS[value] ?? value;
}

function key(value: string): Key {
  return { value, symbol: symbolOf(value) };
}

function isModifier(part: string): part is ModifierValue {
  return (MODIFIER_ORDER as string[]).includes(part);
}

export function parseShortcut(text: string): Combination {
  const modifiers: Key[] = [];
  let mainKey: Key | null = null;
  for (const part of text.split("+")) {
    if (isModifier(part)) modifiers.push(key(part));
    else if (part !== "") mainKey = key(part);
  }
  return { modifiers, mainKey };
}

export function formatShortcut({ modifiers, mainKey }: Combination): string {
  return [...modifiers.map((m) => m.value), ...(mainKey ? [mainKey.value] : [])].join("+");
}

export function isComplete({ modifiers, mainKey }: Combination): boolean {
  return mainKey !== null && modifiers.length > 0;
}

const CHARACTER_KEYS: Record<string, string> = {
  Backquote: "`",
  Backslash: "\\",
  BracketLeft: "[",
  BracketRight: "]",
  Comma: ",",
  Equal: "=",
  Minus: "-",
  Period: ".",
  Quote: "'",
  Semicolon: ";",
  Slash: "/",
};

const SAME_NAME_KEYS = new Set([
  "Backspace", "Enter", "Space", "Tab", "Delete", "End", "Home", "Insert", "PageDown", "PageUp",
  "PrintScreen", "ScrollLock", "Pause", "Escape", "ArrowDown", "ArrowLeft", "ArrowRight", "ArrowUp",
]);

const NAMED_KEYS: Record<string, string> = {
  NumpadAdd: "+",
  NumpadDecimal: ".",
  NumpadDivide: "/",
  NumpadEnter: "ENTER",
  NumpadEqual: "=",
  NumpadMultiply: "*",
  NumpadSubtract: "-",
  AudioVolumeDown: "VOLUMEDOWN",
  AudioVolumeUp: "VOLUMEUP",
  AudioVolumeMute: "VOLUMEMUTE",
  MediaPlay: "MEDIAPLAY",
  MediaPause: "MEDIAPAUSE",
  MediaPlayPause: "MEDIAPLAYPAUSE",
  MediaStop: "MEDIASTOP",
  MediaTrackNext: "MEDIATRACKNEXT",
  MediaTrackPrevious: "MEDIATRACKPREV",
};

// The main key's value for a physical key code; null for modifiers and
// keys a shortcut cannot use.
export function mainKeyValue(code: string): string | null {
  let match: RegExpMatchArray | null;
  if ((match = code.match(/^Key([A-Z])$/))) return match[1];
  if ((match = code.match(/^Digit([0-9])$/))) return match[1];
  if (/^F([1-9]|1[0-2])$/.test(code)) return code;
  if ((match = code.match(/^Numpad([0-9])$/))) return `NUM${match[1]}`;
  if (code in CHARACTER_KEYS) return CHARACTER_KEYS[code];
  if (SAME_NAME_KEYS.has(code)) return code;
  return NAMED_KEYS[code] ?? null;
}

export interface KeyEventLike {
  code: string;
  shiftKey: boolean;
  ctrlKey: boolean;
  metaKey: boolean;
  altKey: boolean;
  getModifierState?(key: string): boolean;
}

// Linux browsers report the Super key as Meta, OS or Super depending on the engine.
function superHeld(event: KeyEventLike): boolean {
  return event.metaKey || Boolean(event.getModifierState?.("OS") || event.getModifierState?.("Super"));
}

export function combinationOf(event: KeyEventLike): Combination {
  const held: Record<ModifierValue, boolean> = {
    shift: event.shiftKey,
    ctrl: event.ctrlKey,
    cmd: superHeld(event),
    alt: event.altKey,
  };
  const value = mainKeyValue(event.code);
  return {
    modifiers: MODIFIER_ORDER.filter((m) => held[m]).map(key),
    mainKey: value === null ? null : key(value),
  };
}

const LABEL_ORDER: [ModifierValue, string][] = [
  ["shift", "Shift"],
  ["ctrl", "Ctrl"],
  ["alt", "Alt"],
  ["cmd", "Super"],
];

// The combination as the desktop shows it: "cmd+G" reads "Super+G".
export function shortcutLabel(text: string): string {
  const parts = text.split("+");
  // A trailing "++" is the keypad's plus key.
  const mainKey = text.endsWith("++") ? "+" : (parts.at(-1) ?? "");
  const modifiers = new Set(parts.filter(isModifier));
  return [...LABEL_ORDER.filter(([value]) => modifiers.has(value)).map(([, label]) => label), mainKey].join("+");
}

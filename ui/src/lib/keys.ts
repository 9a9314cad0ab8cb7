// Key caps speak the desktop's language. Stored shortcut texts keep their
// portable names ("cmd+G"); only what is shown changes. On Linux the
// Command modifier is the Super key, and inside the page Control does what
// Command does on a Mac (the desktop keeps most Super combinations to itself).

export const IS_MAC = typeof navigator !== "undefined" && /Mac|iPhone|iPad/.test(navigator.platform || navigator.userAgent);

const LINUX_NAMES: Record<string, string> = {
  cmd: "Super",
  "⌘": "Super",
  ctrl: "Ctrl",
  alt: "Alt",
  "⌥": "Alt",
};

const MAC_NAMES: Record<string, string> = {
  cmd: "⌘",
  alt: "⌥",
};

// What a key cap shows for a modifier value or symbol; other keys show as given.
export function keyCapLabel(key: string, mac = IS_MAC): string {
  return (mac ? MAC_NAMES[key] : LINUX_NAMES[key]) ?? key;
}

// The modifier that page shortcuts (help, code search, restart) answer to.
export function inPageCommandKey(mac = IS_MAC): string {
  return mac ? "⌘" : "Ctrl";
}

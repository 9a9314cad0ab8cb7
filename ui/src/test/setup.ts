import "@testing-library/jest-dom/vitest";
import { cleanup, configure } from "@testing-library/react";
import { afterEach } from "vitest";

// jsdom lacks the layout APIs that the command list calls.
Element.prototype.scrollIntoView ??= function scrollIntoView() {};
globalThis.ResizeObserver ??= class {
  observe() {}
  unobserve() {}
  disconnect() {}
};

afterEach(() => cleanup());

// Waits for a condition are bounded generously: the machines that run these
// tests are loaded, and a wait returns as soon as its condition holds.
configure({ asyncUtilTimeout: 10_000 });

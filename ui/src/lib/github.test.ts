import { describe, expect, it } from "vitest";

import { webSiteFrom } from "./github";

describe("webSiteFrom", () => {
  it.each([
    [undefined, "https://github.com"],
    ["", "https://github.com"],
    [42, "https://github.com"],
    ["javascript:alert(1)", "https://github.com"],
    ["https://github.example.com", "https://github.example.com"],
    ["https://github.example.com/", "https://github.example.com"],
    ["http://127.0.0.1:8080//", "http://127.0.0.1:8080"],
  ])("reads %j as %s", (value, expected) => {
    expect(webSiteFrom(value)).toBe(expected);
  });
});

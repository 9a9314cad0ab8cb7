import { describe, expect, it } from "vitest";

import { avatarAt, webSiteFrom } from "./github";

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

describe("avatarAt", () => {
  it.each([
    ["https://avatars.githubusercontent.com/u/4131801?v=4", "https://avatars.githubusercontent.com/u/4131801?v=4&s=48"],
    ["https://avatars.githubusercontent.com/u/1?s=460&v=4", "https://avatars.githubusercontent.com/u/1?s=48&v=4"],
    ["https://github.example.com/avatars/u/7?", "https://github.example.com/avatars/u/7?s=48"],
    ["https://example.com/u/1.png", "https://example.com/u/1.png"],
    ["not a url", "not a url"],
    ["", ""],
  ])("asks %j for its size as %s", (url, expected) => {
    expect(avatarAt(url, 24)).toBe(expected);
  });
});

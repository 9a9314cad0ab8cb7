import { describe, expect, it } from "vitest";
import { formatExpiry } from "./expiry";

describe("token expiry", () => {
  it.each([
    ["2026-03-05 10:00:00 UTC", "05 March 2026"],
    ["2027-11-30 12:00:00 UTC", "30 November 2027"],
    ["soon", "soon"],
  ])("%s reads %s", (text, shown) => {
    expect(formatExpiry(text)).toBe(shown);
  });
});

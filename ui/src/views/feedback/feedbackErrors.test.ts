import { describe, expect, it } from "vitest";
import { readSubmitError } from "./feedbackErrors";

describe("feedback failures", () => {
  it.each([
    ["a text", "error sending request", { root: "error sending request", fields: {} }],
    ["field errors", { errors: { email: "is invalid", body: ["is too short", "is spam"] } }, { root: "", fields: { email: "is invalid", body: "is too short, is spam" } }],
    ["a message", { message: "too many requests" }, { root: "too many requests", fields: {} }],
    ["both", { message: "invalid", errors: { body: "is empty" } }, { root: "invalid", fields: { body: "is empty" } }],
    ["a field the form lacks", { errors: { name: "is required", kind: "is unknown" } }, { root: "name: is required; kind: is unknown", fields: {} }],
    ["any other record", { code: 7 }, { root: "{\"code\":7}", fields: {} }],
    ["a list of texts", ["down", "try later"], { root: "down, try later", fields: {} }],
  ])("%s", (_, error, expected) => {
    expect(readSubmitError(error)).toEqual(expected);
  });
});

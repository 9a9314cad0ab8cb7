import { waitFor } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { installColorScheme, installFakeRevlane } from "@/test/fakeWindow";
import { startThemeWatcher } from "./themeWatcher";

const isDark = () => document.documentElement.classList.contains("dark");
type Fake = ReturnType<typeof installFakeRevlane>;
// The watcher has subscribed to the theme announcements.
const subscribed = (fake: Fake) => waitFor(() => expect(fake.listenerCount("ThemeChanged")).toBe(1));

describe("theme watcher", () => {
  let stop: () => void = () => {};
  beforeEach(() => document.documentElement.classList.remove("dark"));
  afterEach(() => stop());

  it("starts dark even when the system is light", async () => {
    installFakeRevlane();
    installColorScheme(false);
    stop = startThemeWatcher("dark");
    expect(isDark()).toBe(true);
  });

  it("follows the announced theme, and the system for any other value", async () => {
    const fake = installFakeRevlane();
    const scheme = installColorScheme(false);
    stop = startThemeWatcher("dark");
    await subscribed(fake);

    fake.emit("ThemeChanged", { themeChanged: "light" });
    expect(isDark()).toBe(false);
    // An explicit theme ignores the system preference.
    scheme.setDark(true);
    expect(isDark()).toBe(false);

    fake.emit("ThemeChanged", { themeChanged: "system" });
    expect(isDark()).toBe(true);
    scheme.setDark(false);
    expect(isDark()).toBe(false);
    scheme.setDark(true);
    expect(isDark()).toBe(true);

    fake.emit("ThemeChanged", { themeChanged: "dark" });
    scheme.setDark(false);
    expect(isDark()).toBe(true);
  });

  it("stops listening when stopped", async () => {
    const fake = installFakeRevlane();
    installColorScheme(false);
    stop = startThemeWatcher("dark");
    await subscribed(fake);
    stop();
    // Also when the subscription was not confirmed yet at the stop.
    await waitFor(() => expect(fake.listenerCount("ThemeChanged")).toBe(0));
  });
});

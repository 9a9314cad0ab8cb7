import { render, screen, waitFor } from "@testing-library/react";
import { createElement } from "react";
import { Root } from "@/Root";
import { resetShowWindowOnceForTests } from "@/bridge/useShowWindowOnce";
import { afterEach, describe, expect, it } from "vitest";
import { profile } from "@/dev/fixtures";
import { installColorScheme, installFakeRevlane } from "@/test/fakeWindow";
import { resetPaletteForTests, usePaletteStore } from "@/views/palette/paletteStore";
import { appQuery } from "./appQuery";
import { startDroppingResultsOnAccountChange } from "./dropAccountResults";
import { createQueryClient } from "./queryClient";

const HOMEPAGE = ["homepage"];
const ORG_PAGE = ["orgPage", "fernhill-labs", ""];
const PROFILE = ["app"];

async function windowWithResults() {
  const fake = installFakeRevlane();
  const client = createQueryClient();
  client.setQueryData(PROFILE, { userProfile: profile() });
  client.setQueryData(HOMEPAGE, "the account's home page");
  client.setQueryData(ORG_PAGE, "an organization's repositories");
  usePaletteStore.getState().goTo({ to: "org", params: { name: "fernhill-labs" } }, "fernhill-labs");
  const stop = startDroppingResultsOnAccountChange(client);
  await waitFor(() => expect(fake.listenerCount("AuthMessage")).toBe(1));
  return { fake, client, stop };
}

describe("a change of account drops every result of the account before", () => {
  afterEach(() => resetPaletteForTests());

  it.each([
    ["a sign-in", { msg: null, ok: true }, { results: false, profile: "asked again", palette: "home" }],
    ["a sign-out", { msg: null, ok: false }, { results: false, profile: "none", palette: "home" }],
    ["a failed browser sign-in", { msg: "csrf token mismatch", ok: false }, { results: true, profile: true, palette: "org" }],
  ])("%s", async (_, authMessage, kept) => {
    const { fake, client, stop } = await windowWithResults();
    fake.emit("AuthMessage", { authMessage });
    expect(client.getQueryData(HOMEPAGE) !== undefined).toBe(kept.results);
    expect(client.getQueryData(ORG_PAGE) !== undefined).toBe(kept.results);
    const app = client.getQueryState(PROFILE);
    if (kept.profile === "asked again") {
      // Kept on screen until the new account's profile replaces it.
      expect(app?.data).toBeDefined();
      expect(app?.isInvalidated).toBe(true);
    } else if (kept.profile === "none") {
      // The window holds no profile: it shows the welcome view.
      expect(app?.data).toEqual({});
    } else {
      expect(app?.data).toEqual({ userProfile: profile() });
    }
    expect(usePaletteStore.getState().pages.at(-1)?.to).toBe(kept.palette);
    stop();
    expect(fake.listenerCount("AuthMessage")).toBe(0);
  });
});

it("a settings window whose token was deleted shows the welcome view, a new sign-in its settings again", async () => {
  globalThis.currentView = "settings";
  installColorScheme(false);
  const fake = installFakeRevlane();
  const client = createQueryClient();
  const stop = startDroppingResultsOnAccountChange(client);
  await waitFor(() => expect(fake.listenerCount("AuthMessage")).toBe(1));
  await client.prefetchQuery(appQuery("settings"));
  render(createElement(Root, { client }));
  expect(await screen.findByRole("link", { name: "Security" }, { timeout: 20_000 })).toBeInTheDocument();

  fake.emit("AuthMessage", { authMessage: { msg: null, ok: false } });
  expect(await screen.findByRole("heading", { name: "Welcome to Revlane" }, { timeout: 20_000 })).toBeInTheDocument();

  fake.emit("AuthMessage", { authMessage: { msg: null, ok: true } });
  expect(await screen.findByRole("link", { name: "Security" }, { timeout: 20_000 })).toBeInTheDocument();
  stop();
  resetShowWindowOnceForTests();
});

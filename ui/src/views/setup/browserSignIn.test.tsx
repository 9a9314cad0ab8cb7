import { render, screen, waitFor } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { afterEach, describe, expect, it } from "vitest";
import { Root } from "@/Root";
import { resetShowWindowOnceForTests } from "@/bridge/useShowWindowOnce";
import { createQueryClient } from "@/queries/queryClient";
import { installColorScheme, installFakeRevlane } from "@/test/fakeWindow";

const VIEW_LOAD = { timeout: 20_000 };

function start(view: "setup" | "settings", browserSignIn: boolean | undefined) {
  globalThis.currentView = view;
  globalThis.browserSignIn = browserSignIn;
  installColorScheme(false);
  const fake = installFakeRevlane();
  render(<Root client={createQueryClient()} />);
  return fake;
}

// The settings window opens on its General tab; the sign-in buttons are on Security.
async function openView(view: "setup" | "settings") {
  if (view === "settings") await userEvent.click(await screen.findByRole("link", { name: "Security" }, VIEW_LOAD));
}

describe("the browser sign-in is offered only by a build with an OAuth application", () => {
  afterEach(() => {
    globalThis.browserSignIn = undefined;
    resetShowWindowOnceForTests();
  });

  it.each(["setup", "settings"] as const)("the %s view without one offers the token alone", async (view) => {
    const fake = start(view, false);
    await openView(view);
    const token = await screen.findByRole("button", { name: "Configure via PAT" }, VIEW_LOAD);
    expect(screen.queryByRole("button", { name: "Login with GitHub" })).toBeNull();
    expect(screen.queryByText("Using GitHub Enterprise?", { exact: false })).toBeNull();
    await userEvent.click(token);
    expect(await screen.findByRole("textbox", { name: "Token" })).toBeInTheDocument();
    expect(fake.callsOf("start_oauth_flow")).toHaveLength(0);
  });

  it.each([
    ["setup", true],
    ["settings", true],
    ["setup", undefined],
  ] as const)("the %s view with one (browserSignIn %s) starts it from its button", async (view, browserSignIn) => {
    const fake = start(view, browserSignIn);
    await openView(view);
    await userEvent.click(await screen.findByRole("button", { name: "Login with GitHub" }, VIEW_LOAD));
    await waitFor(() => expect(fake.callsOf("start_oauth_flow")).toHaveLength(1));
    expect(screen.getByRole("button", { name: "Configure via PAT" })).toBeInTheDocument();
  });
});

import { act, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { afterEach, describe, expect, it } from "vitest";
import { resetShowWindowOnceForTests } from "@/bridge/useShowWindowOnce";
import { createQueryClient } from "@/queries/queryClient";
import { installColorScheme, installFakeRevlane } from "@/test/fakeWindow";
import { resetPaletteForTests } from "@/views/palette/paletteStore";
import { Root } from "./Root";

const VIEW_LOAD = { timeout: 20_000 };
const OFFLINE = "error sending request for url (https://api.github.com/graphql): Could not resolve host: api.github.com";

// A page whose profile check fails `failures` times, then answers as usual. The
// query's own retries are off: the view under test takes over at the first failure.
function startFailing(view: string, failures: number, error = OFFLINE) {
  globalThis.currentView = view;
  installColorScheme(false);
  const fake = installFakeRevlane();
  let left = failures;
  fake.respond("is_authenticated", (_args, usual) => {
    if (left > 0) {
      left -= 1;
      throw error;
    }
    return usual();
  });
  const client = createQueryClient();
  client.setQueryDefaults(["app"], { retry: false });
  render(<Root client={client} />);
  return fake;
}

function setVisibility(state: "visible" | "hidden") {
  Object.defineProperty(document, "visibilityState", { configurable: true, get: () => state });
  document.dispatchEvent(new Event("visibilitychange"));
}

describe("a profile check that fails", () => {
  afterEach(() => {
    resetPaletteForTests();
    resetShowWindowOnceForTests();
    setVisibility("visible");
  });

  it("says what is wrong in the palette and recovers with Retry", async () => {
    const fake = startFailing("palette", 2);
    expect(await screen.findByRole("heading", { name: "Can't reach GitHub" })).toBeInTheDocument();
    expect(screen.getByRole("alert")).toHaveTextContent(
      "Error sending request for url (https://api.github.com/graphql): Could not resolve host",
    );
    // Still failing: the view stays and shows the newest error.
    fireEvent.click(screen.getByRole("button", { name: "Retry" }));
    await waitFor(() => expect(fake.callsOf("is_authenticated")).toHaveLength(2));
    expect(await screen.findByRole("button", { name: "Retry" })).toBeEnabled();
    fireEvent.click(screen.getByRole("button", { name: "Retry" }));
    await waitFor(() => expect(document.querySelector('[data-slot="palette-view"]')).toBeInTheDocument(), VIEW_LOAD);
    expect(screen.queryByText("Can't reach GitHub")).not.toBeInTheDocument();
  });

  it("tries again each time the window is shown", async () => {
    const fake = startFailing("palette", 1);
    await screen.findByRole("heading", { name: "Can't reach GitHub" });
    act(() => setVisibility("hidden"));
    expect(fake.callsOf("is_authenticated")).toHaveLength(1);
    act(() => setVisibility("visible"));
    await waitFor(() => expect(document.querySelector('[data-slot="palette-view"]')).toBeInTheDocument(), VIEW_LOAD);
  });

  it("tries again after a sign-in", async () => {
    const fake = startFailing("palette", 1, "token is missing");
    expect(await screen.findByRole("heading", { name: "Signed out of GitHub" })).toBeInTheDocument();
    await waitFor(() => expect(fake.listenerCount("AuthMessage")).toBeGreaterThan(0));
    act(() => fake.emit("AuthMessage", { authMessage: { msg: null, ok: true } }));
    await waitFor(() => expect(document.querySelector('[data-slot="palette-view"]')).toBeInTheDocument(), VIEW_LOAD);
  });

  it("leaves a hidden palette hidden", async () => {
    const fake = startFailing("palette", 1);
    await screen.findByRole("heading", { name: "Can't reach GitHub" });
    // The view's effects have run by now: a show would have been asked for already.
    await waitFor(() => expect(fake.callsOf("is_authenticated")).toHaveLength(1));
    expect(fake.callsOf("show_window")).toHaveLength(0);
  });

  it("still shows the settings window", async () => {
    const fake = startFailing("settings", 1);
    await screen.findByRole("heading", { name: "Can't reach GitHub" });
    await waitFor(() => expect(fake.callsOf("show_window")).toHaveLength(1));
  });
});

describe("the setup window after a refused token", () => {
  afterEach(() => {
    resetShowWindowOnceForTests();
    globalThis.signInProblem = undefined;
  });

  it("tells why the user must sign in again, from the start or from an event", async () => {
    globalThis.signInProblem = "invalid request:  Bad credentials";
    globalThis.currentView = "setup";
    installColorScheme(false);
    const fake = installFakeRevlane();
    render(<Root client={createQueryClient()} />);
    expect(await screen.findByRole("alert", {}, VIEW_LOAD)).toHaveTextContent("Invalid request: Bad credentials");
    await waitFor(() => expect(fake.listenerCount("AuthMessage")).toBeGreaterThan(0));
    act(() => fake.emit("AuthMessage", { authMessage: { msg: "state mismatch", ok: false } }));
    await waitFor(() => expect(screen.getByRole("alert")).toHaveTextContent("State mismatch"));
  });
});

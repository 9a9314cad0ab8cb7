import { render, screen, waitFor } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { resetShowWindowOnceForTests } from "@/bridge/useShowWindowOnce";
import { createQueryClient } from "@/queries/queryClient";
import { installColorScheme, installFakeRevlane } from "@/test/fakeWindow";
import { resetPaletteForTests, usePaletteStore } from "@/views/palette/paletteStore";
import { Root } from "./Root";

// The setup and settings views load lazily; on a busy machine the first import
// alone has taken more than 4 s, so wait longer than for anything else here.
const VIEW_LOAD = { timeout: 20_000 };

function start(view: string, config = {}, client = createQueryClient()) {
  globalThis.currentView = view;
  installColorScheme(false);
  const fake = installFakeRevlane(config);
  render(<Root client={client} />);
  return fake;
}

describe("start-up", () => {
  afterEach(() => {
    resetPaletteForTests();
    resetShowWindowOnceForTests();
  });

  it.each(["setup", "settings"])("a %s window shows itself once it has rendered", async (view) => {
    const fake = start(view);
    await waitFor(() => expect(fake.callsOf("show_window")).toHaveLength(1), VIEW_LOAD);
    expect(document.querySelector(`[data-slot="${view}-view"]`)).toBeInTheDocument();
  });

  it("the palette waits for the shortcut instead of showing itself", async () => {
    const fake = start("palette");
    await waitFor(() => expect(fake.callsOf("homepage").length).toBeGreaterThan(0));
    expect(fake.callsOf("show_window")).toHaveLength(0);
  });

  it("a setup window starts without asking for the profile", async () => {
    const fake = start("setup");
    expect(await screen.findByRole("heading", { name: "Welcome to Revlane" }, VIEW_LOAD)).toBeInTheDocument();
    expect(fake.callsOf("is_authenticated")).toHaveLength(0);
    expect(fake.callsOf("notification_ask_permissions")).toHaveLength(0);
  });

  it("registers organizations by the label their rows show before the view renders and asks for notifications", async () => {
    const fake = start("settings");
    expect(await screen.findByRole("link", { name: "General" }, VIEW_LOAD)).toBeInTheDocument();
    const { getItem } = usePaletteStore.getState();
    expect(getItem("Fernhill Labs")).toMatchObject({ kind: "org", owner: "fernhill-labs", supportGithubSearch: true });
    expect(getItem("Quillwork")?.kind).toBe("org");
    // The organization without a name is registered by its login, never by its empty name.
    expect(getItem("")).toBeUndefined();
    expect(getItem("tidepool-oss")).toMatchObject({ kind: "org", owner: "tidepool-oss", supportGithubSearch: true });
    await waitFor(() => expect(fake.callsOf("notification_ask_permissions").length).toBeGreaterThan(0));
  });

  it("starts dark whatever the settings say", async () => {
    globalThis.settings = { theme: "light", globalShortcut: "cmd+G", autoUpdate: true, displayRateLimit: false, monitorPullRequests: true, monitorInterval: 20 };
    document.documentElement.classList.remove("dark");
    start("settings");
    await screen.findByRole("link", { name: "General" }, VIEW_LOAD);
    expect(document.documentElement).toHaveClass("dark");
  });

  it("drops, as the page is shown again, a result no view has used for 300 seconds", async () => {
    const client = createQueryClient();
    start("palette", {}, client);
    const homepage = () => client.getQueryCache().find({ queryKey: ["homepage"] });
    // The home page is drawn: its result has a user.
    await waitFor(() => expect(homepage()?.getObserversCount()).toBeGreaterThan(0), VIEW_LOAD);
    const orgPage = ["orgPage", "fernhill-labs", ""];
    await client.fetchQuery({ queryKey: orgPage, queryFn: async () => "no view shows it" });

    vi.useFakeTimers({ toFake: ["Date"] });
    try {
      vi.setSystemTime(Date.now() + 301_000);
      document.dispatchEvent(new Event("visibilitychange"));
      expect(client.getQueryData(orgPage)).toBeUndefined();
      expect(homepage()?.state.data).toBeDefined();
    } finally {
      vi.useRealTimers();
    }
  });
});

import { QueryClient, QueryClientProvider } from "@tanstack/react-query";
import { fireEvent, render, screen, waitFor } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { describe, expect, it } from "vitest";
import { profile } from "@/dev/fixtures";
import { DEFAULT_SETTINGS, PageStateProvider } from "@/state/pageState";
import { installFakeRevlane } from "@/test/fakeWindow";
import { DesktopShortcutSetup } from "./DesktopShortcutSetup";
import { ShortcutRecorder } from "./ShortcutRecorder";

// The shortcut's part of the General tab, on a desktop that answers `desktop`.
function renderOnDesktop(desktop: { offered: boolean; setUp: boolean }, globalShortcut = "cmd+G") {
  const fake = installFakeRevlane();
  let state = { ...desktop };
  fake.respond("get_desktop_shortcut", () => state);
  fake.respond("set_up_desktop_shortcut", () => {
    state = { ...state, setUp: true };
    return null;
  });
  const client = new QueryClient({ defaultOptions: { queries: { retry: false } } });
  render(
    <QueryClientProvider client={client}>
      <PageStateProvider userProfile={profile()} settings={{ ...DEFAULT_SETTINGS, globalShortcut }}>
        <ShortcutRecorder />
        <DesktopShortcutSetup />
      </PageStateProvider>
    </QueryClientProvider>,
  );
  return fake;
}

describe("setting the shortcut up in GNOME", () => {
  it("is offered with the stored shortcut's name, and the click sets it up", async () => {
    const fake = renderOnDesktop({ offered: true, setUp: false });
    await userEvent.click(await screen.findByRole("button", { name: "Set up Super+G in GNOME" }));
    expect(fake.callsOf("set_up_desktop_shortcut")).toHaveLength(1);
    expect(await screen.findByRole("status")).toHaveTextContent(
      "Super+G shows Revlane through GNOME's keyboard settings.",
    );
    expect(screen.queryByRole("button", { name: /Set up/ })).toBeNull();
  });

  it("names the shortcut the user recorded", async () => {
    renderOnDesktop({ offered: true, setUp: false }, "ctrl+alt+K");
    await screen.findByRole("button", { name: "Set up Ctrl+Alt+K in GNOME" });
    const field = screen.getByRole("textbox");
    fireEvent.keyDown(field, { key: "j", code: "KeyJ", shiftKey: true, metaKey: true });
    fireEvent.keyDown(field, { key: "Enter", code: "Enter" });
    expect(await screen.findByRole("button", { name: "Set up Shift+Super+J in GNOME" })).toBeInTheDocument();
  });

  it("shows GNOME's refusal and leaves the button", async () => {
    const fake = renderOnDesktop({ offered: true, setUp: false });
    fake.respond("set_up_desktop_shortcut", () => {
      throw "GNOME already uses Super+G for \u201cOpen the Show Applications view\u201d";
    });
    await userEvent.click(await screen.findByRole("button", { name: "Set up Super+G in GNOME" }));
    expect(await screen.findByRole("alert")).toHaveTextContent(
      "GNOME already uses Super+G for \u201cOpen the Show Applications view\u201d",
    );
    expect(screen.getByRole("button", { name: "Set up Super+G in GNOME" })).toBeEnabled();
  });

  it("is not offered where the desktop does not ask for it", async () => {
    const fake = renderOnDesktop({ offered: false, setUp: false });
    await waitFor(() => expect(fake.callsOf("get_desktop_shortcut")).toHaveLength(1));
    expect(screen.queryByRole("button", { name: /in GNOME/ })).toBeNull();
  });
});

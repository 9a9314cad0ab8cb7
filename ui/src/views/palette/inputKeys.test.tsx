import { fireEvent, render, screen, waitFor } from "@testing-library/react";
import { beforeEach, describe, expect, it } from "vitest";
import { repository } from "@/dev/fixtures";
import { installFakeRevlane } from "@/test/fakeWindow";
import { handleInputKey } from "./inputKeys";
import { repositoryItem, resetPaletteForTests, usePaletteStore } from "./paletteStore";
import type { Selection } from "./selection";

const nothingSelected: Selection = { selectedItemValue: "", selectedItem: undefined, parentItem: undefined, isPage: false };

function Input({ selection = nothingSelected }: { selection?: Selection }) {
  return <input aria-label="Search" onKeyDown={(event) => handleInputKey(event, selection)} />;
}

describe("search input keys", () => {
  beforeEach(() => resetPaletteForTests());

  it("leaves keys alone while an input method composes", async () => {
    const fake = installFakeRevlane();
    usePaletteStore.getState().goTo({ to: "org", params: { name: "quillwork" } }, "quillwork");
    render(<Input />);
    const input = screen.getByRole("textbox", { name: "Search" });
    for (const key of ["Escape", "Backspace", "Tab"]) {
      const notCancelled = fireEvent.keyDown(input, { key, isComposing: true });
      expect(notCancelled).toBe(true);
    }
    fireEvent.keyDown(input, { key: "Escape", keyCode: 229 });
    expect(usePaletteStore.getState().pages).toHaveLength(2);
    // The same keys without composition go back, then hide, and that hiding
    // is the only one: the composed Escape hid nothing.
    fireEvent.keyDown(input, { key: "Escape" });
    expect(usePaletteStore.getState().pages).toHaveLength(1);
    fireEvent.keyDown(input, { key: "Escape" });
    await waitFor(() => expect(fake.hidden).toBeGreaterThan(0));
    expect(fake.hidden).toBe(1);
  });

  it("Tab on a repository goes to its page with the owner/name path; the focus move is always suppressed", () => {
    const repo = repository("quillwork", "nib");
    const selection: Selection = { ...nothingSelected, selectedItemValue: repo.id, selectedItem: repositoryItem(repo) };
    render(<Input selection={selection} />);
    const input = screen.getByRole("textbox", { name: "Search" });
    expect(fireEvent.keyDown(input, { key: "Tab" })).toBe(false);
    expect(usePaletteStore.getState().pages.at(-1)).toEqual({ to: "repository", params: { id: repo.id } });
    expect(usePaletteStore.getState().path).toBe("quillwork/nib");
  });
});

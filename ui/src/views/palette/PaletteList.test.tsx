import { QueryClient, QueryClientProvider } from "@tanstack/react-query";
import { act, render, screen } from "@testing-library/react";
import { afterEach, describe, expect, it } from "vitest";
import { installFakeRevlane } from "@/test/fakeWindow";
import { PaletteListProvider, useNewPaletteList } from "./listContext";
import { PaletteList } from "./PaletteList";
import { resetPaletteForTests } from "./paletteStore";

function setWindowHeight(height: number) {
  Object.defineProperty(window, "innerHeight", { configurable: true, value: height });
}

function ListInPalette() {
  return (
    <PaletteListProvider value={useNewPaletteList()}>
      <PaletteList />
    </PaletteListProvider>
  );
}

function renderList() {
  installFakeRevlane();
  resetPaletteForTests();
  const client = new QueryClient({ defaultOptions: { queries: { retry: false } } });
  return render(
    <QueryClientProvider client={client}>
      <ListInPalette />
    </QueryClientProvider>,
  );
}

describe("the list's height", () => {
  afterEach(() => setWindowHeight(768));

  it("is fixed at the first layout to what the window leaves below it", () => {
    setWindowHeight(600);
    renderList();
    const list = screen.getByRole("listbox") as HTMLElement;
    expect(list.style.height).toBe("548px");
  });

  it("waits for the window's first size when the page loads in a hidden window", () => {
    setWindowHeight(0);
    renderList();
    const list = screen.getByRole("listbox") as HTMLElement;
    expect(list.style.height).toBe("");

    setWindowHeight(600);
    act(() => {
      window.dispatchEvent(new Event("resize"));
    });
    expect(list.style.height).toBe("548px");

    // Fixed once: later resizes leave it alone.
    setWindowHeight(900);
    act(() => {
      window.dispatchEvent(new Event("resize"));
    });
    expect(list.style.height).toBe("548px");
  });
});

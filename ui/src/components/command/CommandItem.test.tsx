import { fireEvent, render, screen } from "@testing-library/react";
import { Command } from "cmdk";
import { useState } from "react";
import { describe, expect, it, vi } from "vitest";
import { CommandItem } from "./CommandItem";

function List({ onSelect }: { onSelect: (value: string) => void }) {
  const [value, setValue] = useState("first");
  return (
    <Command value={value} onValueChange={setValue} disablePointerSelection label="Items">
      <Command.List>
        <CommandItem value="first" onSelect={onSelect}>First</CommandItem>
        <CommandItem value="second" onSelect={onSelect}>Second</CommandItem>
      </Command.List>
    </Command>
  );
}

const clickLayer = (name: string) =>
  screen.getByRole("option", { name }).querySelector('[data-slot="command-item-click-layer"]')!;

describe("CommandItem", () => {
  it("a click runs the select handler of an item that is not selected, and the selection stays", () => {
    const onSelect = vi.fn();
    render(<List onSelect={onSelect} />);
    fireEvent.click(clickLayer("Second"));
    expect(onSelect).toHaveBeenCalledWith("second");
    expect(screen.getByRole("option", { name: "First" })).toHaveAttribute("aria-selected", "true");
    expect(screen.getByRole("option", { name: "Second" })).toHaveAttribute("aria-selected", "false");
  });

  it("moving the pointer over an item does not select it", () => {
    render(<List onSelect={() => {}} />);
    fireEvent.pointerMove(clickLayer("Second"));
    fireEvent.pointerMove(screen.getByRole("option", { name: "Second" }));
    expect(screen.getByRole("option", { name: "First" })).toHaveAttribute("aria-selected", "true");
  });
});

import { fireEvent, render, screen } from "@testing-library/react";
import { describe, expect, it, vi } from "vitest";
import { ListOption } from "./ListOption";

function List({ onSelect, onListClick }: { onSelect: () => void; onListClick: () => void }) {
  return (
    <div role="listbox" aria-label="Items" onClick={onListClick}>
      <ListOption selected>First</ListOption>
      <ListOption selected={false} onSelect={onSelect}>
        Second
      </ListOption>
    </div>
  );
}

const clickLayer = (name: string) =>
  screen.getByRole("option", { name }).querySelector('[data-slot="list-option-click-layer"]')!;

describe("ListOption", () => {
  it("a click runs the select handler of an option that is not selected, once, and goes no further", () => {
    const onSelect = vi.fn();
    const onListClick = vi.fn();
    render(<List onSelect={onSelect} onListClick={onListClick} />);
    fireEvent.click(clickLayer("Second"));
    expect(onSelect).toHaveBeenCalledTimes(1);
    expect(onListClick).not.toHaveBeenCalled();
  });
});

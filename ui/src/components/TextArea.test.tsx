import { fireEvent, render, screen } from "@testing-library/react";
import { useState } from "react";
import { describe, expect, it } from "vitest";
import { TextArea } from "./TextArea";

// jsdom does no layout: each line of text is 20 px of content here.
function measureByLines(element: HTMLTextAreaElement) {
  Object.defineProperty(element, "scrollHeight", {
    configurable: true,
    get: () => Math.max(3, element.value.split("\n").length) * 20,
  });
}

function Controlled() {
  const [value, setValue] = useState("");
  return <TextArea aria-label="Message" value={value} onChange={(event) => setValue(event.target.value)} />;
}

describe("TextArea", () => {
  it("starts three rows high and cannot be resized by hand", () => {
    render(<TextArea aria-label="Message" />);
    const area = screen.getByRole("textbox", { name: "Message" });
    expect(area).toHaveAttribute("rows", "3");
    expect(area.className).toContain("resize-none");
  });

  it("grows with its content up to the maximum height, then scrolls", () => {
    render(<Controlled />);
    const area = screen.getByRole("textbox", { name: "Message" }) as HTMLTextAreaElement;
    measureByLines(area);

    fireEvent.change(area, { target: { value: "one\ntwo\nthree\nfour\nfive" } });
    expect(area.style.height).toBe("100px");
    expect(area.style.overflowY).toBe("hidden");

    fireEvent.change(area, { target: { value: Array.from({ length: 12 }, (_, i) => `line ${i}`).join("\n") } });
    expect(area.style.height).toBe("160px");
    expect(area.style.overflowY).toBe("auto");
  });
});

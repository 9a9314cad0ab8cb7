import { render, screen } from "@testing-library/react";
import { describe, expect, it } from "vitest";
import { FieldError } from "./FieldError";

describe("FieldError", () => {
  it("takes no space while its text is empty", () => {
    const { container } = render(<FieldError error="" />);
    expect(container).toBeEmptyDOMElement();
  });

  it("shows the text with its first letter upper-cased", () => {
    render(<FieldError error="bad credentials" />);
    expect(screen.getByRole("alert")).toHaveTextContent(/^Bad credentials$/);
  });
});

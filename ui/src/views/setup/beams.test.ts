import { describe, expect, it } from "vitest";
import { beamPath, gradientTravel } from "./beams";

describe("beams", () => {
  it("curve through a control point halfway across, the curvature above the start", () => {
    expect(beamPath({ x: 20, y: 40 }, { x: 220, y: 140 }, -75, -10)).toBe("M 20,40 Q 120,115 220,130");
    expect(beamPath({ x: 20, y: 140 }, { x: 220, y: 140 }, 0, 0)).toBe("M 20,140 Q 120,140 220,140");
  });

  it("move their gradient forward or back", () => {
    expect(gradientTravel(false)).toEqual({ x1: ["10%", "110%"], x2: ["0%", "100%"] });
    expect(gradientTravel(true)).toEqual({ x1: ["90%", "-10%"], x2: ["100%", "0%"] });
  });
});

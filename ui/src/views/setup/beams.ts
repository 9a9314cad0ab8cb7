export interface Point {
  x: number;
  y: number;
}

export interface BeamSpec {
  from: "topLeft" | "middleLeft" | "bottomLeft" | "topRight" | "middleRight" | "bottomRight";
  curvature: number;
  endYOffset: number;
  reverse: boolean;
}

export const BEAMS: BeamSpec[] = [
  { from: "topLeft", curvature: -75, endYOffset: -10, reverse: false },
  { from: "middleLeft", curvature: 0, endYOffset: 0, reverse: false },
  { from: "bottomLeft", curvature: 75, endYOffset: 10, reverse: false },
  { from: "topRight", curvature: -75, endYOffset: -10, reverse: true },
  { from: "middleRight", curvature: 0, endYOffset: 0, reverse: true },
  { from: "bottomRight", curvature: 75, endYOffset: 10, reverse: true },
];

// A quadratic curve from the start to the end moved by the offset; the control
// point lies halfway across, `curvature` above the start.
export function beamPath(start: Point, end: Point, curvature: number, endYOffset: number): string {
  const endY = end.y + endYOffset;
  const controlX = (start.x + end.x) / 2;
  const controlY = start.y - curvature;
  return `M ${start.x},${start.y} Q ${controlX},${controlY} ${end.x},${endY}`;
}

// Where the moving gradient's ends travel during one run, as percentages.
export function gradientTravel(reverse: boolean) {
  return reverse
    ? { x1: ["90%", "-10%"], x2: ["100%", "0%"] }
    : { x1: ["10%", "110%"], x2: ["0%", "100%"] };
}

// Each beam keeps one random run time between 4 and 7 seconds.
export function runSeconds(random: () => number = Math.random): number {
  return 4 + random() * 3;
}

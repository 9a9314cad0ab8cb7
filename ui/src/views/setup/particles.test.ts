import { describe, expect, it } from "vitest";
import { ParticleSystem, opacityAt, spawn, type Particle } from "./particles";

// A repeatable random source.
function seeded(seed: number) {
  return () => {
    seed = (seed * 1664525 + 1013904223) % 4294967296;
    return seed / 4294967296;
  };
}

describe("particles", () => {
  it("are born across the width, within 800 px of the vertical centre, with the given ranges", () => {
    const random = seeded(7);
    for (let i = 0; i < 200; i += 1) {
      const p = spawn({} as Particle, 800, 600, random);
      expect(p.x).toBeGreaterThanOrEqual(0);
      expect(p.x).toBeLessThan(800);
      expect(Math.abs(p.y - 300)).toBeLessThanOrEqual(800);
      expect(p.lifetime).toBeGreaterThanOrEqual(50);
      expect(p.lifetime).toBeLessThan(200);
      expect(p.speed).toBeLessThan(1.5);
      expect(p.radius).toBeGreaterThanOrEqual(1);
      expect(p.radius).toBeLessThan(3);
      expect(p.hue).toBeGreaterThanOrEqual(220);
      expect(p.hue).toBeLessThan(320);
      expect([p.age, p.vx, p.vy]).toEqual([0, 0, 0]);
    }
  });

  it.each([
    [0, 100, 0],
    [25, 100, 0.5],
    [50, 100, 1],
    [75, 100, 0.5],
    [100, 100, 0],
  ])("at age %i of %i frames are drawn at opacity %d", (age, lifetime, alpha) => {
    expect(opacityAt(age, lifetime)).toBeCloseTo(alpha);
  });

  it("move halfway towards the flow's direction at their speed, and are born again on leaving", () => {
    const system = new ParticleSystem(400, 300, seeded(3), 50);
    const inside = system.particles.filter((p) => p.y >= 0 && p.y <= 300);
    const before = inside.map((p) => ({ ...p }));
    const strokes: { fromX: number; toX: number; width: number }[] = [];
    system.step((stroke) => strokes.push(stroke));
    expect(strokes).toHaveLength(50);
    inside.forEach((p, i) => {
      const old = before[i];
      if (p.age === 0) return; // left the canvas and was born again
      // Starting at rest, the velocity is half a unit vector.
      expect(Math.hypot(p.vx, p.vy)).toBeCloseTo(0.5);
      expect(Math.hypot(p.x - old.x, p.y - old.y)).toBeCloseTo(0.5 * old.speed);
      expect(p.age).toBe(1);
    });
    // Particles born outside the canvas are born again at once.
    for (let frame = 0; frame < 400; frame += 1) system.step(() => {});
    for (const p of system.particles) expect(p.age).toBeLessThanOrEqual(p.lifetime + 1);
    expect(system.frame).toBe(401);
  });
});

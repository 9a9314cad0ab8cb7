// The particle field's model: particles drift along a 3-D simplex noise flow
// field whose third axis is time, and are born again when they leave the
// canvas or outlive their lifetime. Drawing is left to the caller.
import { createNoise3D, type NoiseFunction3D } from "simplex-noise";

export const PARTICLE_COUNT = 500;
const NOISE_SCALE = 0.00125;
const TIME_SCALE = 0.0005;
const SPAWN_SPREAD_Y = 800;

export interface Particle {
  x: number;
  y: number;
  vx: number;
  vy: number;
  age: number;
  lifetime: number;
  speed: number;
  radius: number;
  hue: number;
}

export type Random = () => number;

export function spawn(particle: Particle, width: number, height: number, random: Random): Particle {
  particle.x = random() * width;
  particle.y = height / 2 + (random() * 2 - 1) * SPAWN_SPREAD_Y;
  particle.vx = 0;
  particle.vy = 0;
  particle.age = 0;
  particle.lifetime = 50 + random() * 150;
  particle.speed = random() * 1.5;
  particle.radius = 1 + random() * 2;
  particle.hue = 220 + random() * 100;
  return particle;
}

// Rises from 0 to 1 over the first half of the lifetime, falls back over the second.
export function opacityAt(age: number, lifetime: number): number {
  const half = lifetime / 2;
  const alpha = age <= half ? age / half : (lifetime - age) / half;
  return Math.min(1, Math.max(0, alpha));
}

export interface Stroke {
  fromX: number;
  fromY: number;
  toX: number;
  toY: number;
  width: number;
  color: string;
}

export class ParticleSystem {
  readonly particles: Particle[] = [];
  frame = 0;
  private readonly noise: NoiseFunction3D;

  constructor(
    private width: number,
    private height: number,
    private readonly random: Random = Math.random,
    count = PARTICLE_COUNT,
  ) {
    // The noise's permutation is drawn once, from the same random source.
    this.noise = createNoise3D(random);
    for (let i = 0; i < count; i += 1) this.particles.push(spawn({} as Particle, width, height, random));
  }

  resize(width: number, height: number) {
    this.width = width;
    this.height = height;
  }

  // Moves every particle one frame and hands each stroke to `draw`.
  step(draw: (stroke: Stroke) => void) {
    const time = this.frame * TIME_SCALE;
    for (const p of this.particles) {
      const angle = this.noise(p.x * NOISE_SCALE, p.y * NOISE_SCALE, time) * 3 * Math.PI * 2;
      p.vx = (p.vx + Math.cos(angle)) / 2;
      p.vy = (p.vy + Math.sin(angle)) / 2;
      const fromX = p.x;
      const fromY = p.y;
      p.x += p.vx * p.speed;
      p.y += p.vy * p.speed;
      draw({
        fromX,
        fromY,
        toX: p.x,
        toY: p.y,
        width: p.radius,
        color: `hsla(${p.hue},100%,60%,${opacityAt(p.age, p.lifetime)})`,
      });
      p.age += 1;
      if (p.x < 0 || p.x > this.width || p.y < 0 || p.y > this.height || p.age > p.lifetime) {
        spawn(p, this.width, this.height, this.random);
      }
    }
    this.frame += 1;
  }
}

// Springs that move markers and knobs, and the presets of the interface.
import { prefersReducedMotion } from "./motion";

export interface SpringSettings {
  stiffness: number;
  damping: number;
}

export const SPRINGS = {
  press: { stiffness: 700, damping: 45 },
  release: { stiffness: 380, damping: 20 },
  slide: { stiffness: 320, damping: 28 },
  knob: { stiffness: 500, damping: 28 },
} satisfies Record<string, SpringSettings>;

export interface SpringState {
  value: number;
  velocity: number;
  resting: boolean;
}

const MAX_DT = 0.064;
const STEP = 1 / 240;

export function springStep(value: number, velocity: number, target: number, dt: number, settings: SpringSettings): SpringState {
  let v = value;
  let u = velocity;
  let left = Math.min(Math.max(dt, 0), MAX_DT);
  while (left > 1e-12) {
    const step = Math.min(STEP, left);
    const force = -settings.stiffness * (v - target) - settings.damping * u;
    u += force * step;
    v += u * step;
    left -= step;
  }
  const scale = Math.max(1, Math.abs(target));
  if (Math.abs(v - target) < 0.001 * scale && Math.abs(u) < 0.01 * scale) return { value: target, velocity: 0, resting: true };
  return { value: v, velocity: u, resting: false };
}

type Apply = (value: number, resting: boolean) => void;

export class SpringAnimator {
  private velocity = 0;
  private target: number;
  private settings: SpringSettings = SPRINGS.slide;
  private frame: number | null = null;
  private last = 0;

  constructor(private value: number, private apply: Apply) {
    this.target = value;
  }

  to(target: number, settings: SpringSettings = SPRINGS.slide): void {
    this.target = target;
    this.settings = settings;
    if (prefersReducedMotion()) {
      this.jump(target);
      return;
    }
    if (this.frame !== null) return;
    this.last = performance.now();
    const tick = (now: number) => {
      const next = springStep(this.value, this.velocity, this.target, (now - this.last) / 1000, this.settings);
      this.last = now;
      this.value = next.value;
      this.velocity = next.velocity;
      this.apply(next.value, next.resting);
      this.frame = next.resting ? null : requestAnimationFrame(tick);
    };
    this.frame = requestAnimationFrame(tick);
  }

  jump(value: number): void {
    this.stop();
    this.value = this.target = value;
    this.velocity = 0;
    this.apply(value, true);
  }

  stop(): void {
    if (this.frame !== null) cancelAnimationFrame(this.frame);
    this.frame = null;
  }
}

// Press feedback: any pressable element shrinks slightly while it is held.
// Its one flag only keeps the page-wide listeners from being installed twice.
import { prefersReducedMotion } from "./motion";
import { SpringAnimator, SPRINGS, type SpringSettings } from "./spring";

const PRESSABLE = 'button, a[href], summary, [role="button"], [role="tab"], [role="switch"], [role="option"], [data-press]';
const MOVE_LIMIT_PX = 24;

/** How far an element of this size shrinks: never below 0.96; not at all when huge. */
export function pressScale(width: number, height: number): number {
  const side = Math.max(width, height);
  if (side < 1 || side > 720) return 1;
  return Math.max(0.96, 1 - 8 / side);
}

export function pressableOf(target: EventTarget | null): HTMLElement | null {
  if (!(target instanceof Element)) return null;
  const element = target.closest<HTMLElement>(PRESSABLE);
  if (!element) return null;
  if (element.closest('[data-press="off"]')) return null;
  if ((element as HTMLButtonElement).disabled || element.getAttribute("aria-disabled") === "true") return null;
  return element;
}

let installed = false;

/**
 * Shrinks and restores one element at a time. The scale is composed after whatever
 * transform the element already has (the web view has no separate `scale` property),
 * and the element's own inline transform comes back once it rests at full size.
 */
class PressSprings {
  private held = new Map<HTMLElement, { spring: SpringAnimator; inline: string }>();

  to(element: HTMLElement, scale: number, settings: SpringSettings): void {
    let entry = this.held.get(element);
    if (!entry) {
      const inline = element.style.transform;
      const computed = getComputedStyle(element).transform;
      const base = computed && computed !== "none" ? computed + " " : "";
      const spring = new SpringAnimator(1, (value, resting) => {
        if (resting && value === 1) {
          this.held.delete(element);
          if (inline) element.style.transform = inline;
          else element.style.removeProperty("transform");
        } else {
          element.style.transform = `${base}scale(${value})`;
        }
      });
      entry = { spring, inline };
      this.held.set(element, entry);
    }
    entry.spring.to(scale, settings);
  }
}

export function installPressFeedback(win: Window = window): void {
  if (installed) return;
  installed = true;
  const springs = new PressSprings();
  let pressed: { element: HTMLElement; x: number; y: number } | null = null;

  const press = (element: HTMLElement, x: number, y: number) => {
    if (prefersReducedMotion()) return;
    release();
    const rect = element.getBoundingClientRect();
    const scale = pressScale(rect.width, rect.height);
    if (scale === 1) return;
    pressed = { element, x, y };
    springs.to(element, scale, SPRINGS.press);
  };

  const release = () => {
    if (!pressed) return;
    springs.to(pressed.element, 1, SPRINGS.release);
    pressed = null;
  };

  win.addEventListener("pointerdown", (e) => {
    if (e.button !== 0 || !e.isPrimary) return;
    const element = pressableOf(e.target);
    if (element) press(element, e.clientX, e.clientY);
  });
  win.addEventListener("pointermove", (e) => {
    if (!pressed) return;
    const rect = pressed.element.getBoundingClientRect();
    const outside = e.clientX < rect.left || e.clientX > rect.right || e.clientY < rect.top || e.clientY > rect.bottom;
    if (outside || Math.hypot(e.clientX - pressed.x, e.clientY - pressed.y) > MOVE_LIMIT_PX) release();
  });
  for (const name of ["pointerup", "pointercancel", "dragstart", "blur"]) win.addEventListener(name, release);
  win.addEventListener("keydown", (e) => {
    if ((e.key === " " || e.key === "Enter") && !e.repeat) {
      const element = pressableOf(win.document.activeElement);
      if (element) press(element, 0, 0);
    }
  });
  win.addEventListener("keyup", (e) => {
    if (e.key === " " || e.key === "Enter") release();
  });
}

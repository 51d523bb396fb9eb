// Reduced motion, view transitions and small event helpers.

export function prefersReducedMotion(): boolean {
  try {
    return typeof window !== "undefined" && !!window.matchMedia?.("(prefers-reduced-motion: reduce)").matches;
  } catch {
    return false;
  }
}

export function motionMs(ms: number): number {
  return prefersReducedMotion() ? 0 : ms;
}

export function scrollBehaviour(): ScrollBehavior {
  return prefersReducedMotion() ? "auto" : "smooth";
}

interface TransitionDocument {
  startViewTransition?: (change: () => void) => { finished: Promise<void> };
}

function transition(attribute: string, change: () => void): void {
  const doc = document as Document & TransitionDocument;
  if (typeof doc.startViewTransition !== "function" || prefersReducedMotion()) {
    change();
    return;
  }
  const root = document.documentElement;
  root.setAttribute(attribute, "");
  try {
    const running = doc.startViewTransition(change);
    running.finished.finally(() => root.removeAttribute(attribute)).catch(() => undefined);
  } catch {
    root.removeAttribute(attribute);
    change();
  }
}

/** Runs a step change inside a view transition where the web view has them. */
export function stepTransition(change: () => void): void {
  transition("data-stepping", change);
}

export function themeTransition(change: () => void): void {
  transition("data-retheming", change);
}

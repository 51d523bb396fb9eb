// Reduced motion, view transitions, the layout glide and small event helpers.
import { useLayoutEffect, useRef, type RefObject } from "react";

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

interface Box {
  left: number;
  top: number;
  width: number;
  height: number;
}

export const GLIDE_MS = 420;
export const GLIDE_EASING = "cubic-bezier(.22,.8,.24,1)";
/** A box remembered longer ago than this is too old to glide from. */
const GLIDE_FRESH_MS = 400;

/**
 * The frames that carry an element from its old box to its new one (moved and scaled from
 * its top-left corner), or null when the change is below 1 px and 0.4 %.
 */
export function glideFrames(from: Box, to: Box): Keyframe[] | null {
  const dx = from.left - to.left;
  const dy = from.top - to.top;
  const sx = to.width ? from.width / to.width : 1;
  const sy = to.height ? from.height / to.height : 1;
  if (Math.abs(dx) < 1 && Math.abs(dy) < 1 && Math.abs(sx - 1) < 0.004 && Math.abs(sy - 1) < 0.004) return null;
  return [
    { transformOrigin: "0 0", transform: `translate(${dx}px, ${dy}px) scale(${sx}, ${sy})` },
    { transformOrigin: "0 0", transform: "none" },
  ];
}

/**
 * Glides an element from where it was to where the new layout puts it whenever `key`
 * changes: its box is remembered while the page still shows the old layout (the render
 * that brings the new key), and once the new layout is in, it moves there over 420 ms.
 * Nothing moves under reduced motion.
 */
export function useLayoutGlide(element: RefObject<HTMLElement | null>, key: string): void {
  const seen = useRef(key);
  const remembered = useRef<{ box: Box; at: number } | null>(null);
  if (seen.current !== key) {
    seen.current = key;
    const node = element.current;
    remembered.current = node ? { box: node.getBoundingClientRect(), at: performance.now() } : null;
  }
  useLayoutEffect(() => {
    const node = element.current;
    const old = remembered.current;
    remembered.current = null;
    if (!node || !old || prefersReducedMotion() || performance.now() - old.at >= GLIDE_FRESH_MS || typeof node.animate !== "function") return;
    const frames = glideFrames(old.box, node.getBoundingClientRect());
    if (frames) node.animate(frames, { duration: GLIDE_MS, easing: GLIDE_EASING });
  }, [key, element]);
}

// Keeping an open sheet modal: everything beside it is made inert while it is mounted.
import { useEffect } from "react";

/**
 * Makes every other element beside `element` in its parent inert while mounted. The top bar
 * stays live (its places close the sheet), so a sibling that holds it has its other parts
 * made inert instead.
 */
export function useInertSiblings(element: HTMLElement | null): void {
  useEffect(() => {
    const parent = element?.parentElement;
    if (!element || !parent) return;
    const made: HTMLElement[] = [];
    for (const child of Array.from(parent.children)) {
      if (child === element || !(child instanceof HTMLElement)) continue;
      const bar = Array.from(child.children).find((c) => c.tagName === "HEADER");
      const targets = bar ? Array.from(child.children).filter((c) => c !== bar) : [child];
      for (const target of targets) {
        if (target instanceof HTMLElement && !target.hasAttribute("inert")) made.push(target);
      }
    }
    for (const target of made) target.setAttribute("inert", "");
    return () => {
      for (const target of made) target.removeAttribute("inert");
    };
  }, [element]);
}

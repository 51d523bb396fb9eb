// Closes an open menu on Escape or on a press outside it.
import { useEffect, useRef, type RefObject } from "react";
import { useShortcuts } from "../../core/hooks";

export function useMenuClose(owner: string, open: boolean, menu: RefObject<HTMLElement | null>, close: () => void): void {
  const latest = useRef(close);
  latest.current = close;
  useShortcuts(owner, open ? [{ key: "escape", does: "closes the menu", whileTyping: true, run: () => latest.current() }] : []);
  useEffect(() => {
    if (!open) return;
    const outside = (e: PointerEvent) => {
      if (!menu.current?.contains(e.target as Node)) latest.current();
    };
    document.addEventListener("pointerdown", outside);
    return () => document.removeEventListener("pointerdown", outside);
  }, [open, menu]);
}

// Dragging a project card onto a shelf: a press becomes a drag after 6 px; the shelf under
// the pointer is the nearest element marked with data-shelf; Escape cancels.
import { useEffect, useRef, useState } from "react";

const THRESHOLD_PX = 6;

export interface CardDrag {
  hash: string;
  name: string;
  x: number;
  y: number;
  over: string | null;
}

const shelfAt = (x: number, y: number): string | null =>
  (document.elementFromPoint?.(x, y)?.closest("[data-shelf]") as HTMLElement | null)?.dataset.shelf ?? null;

/** Gives the drag going on, the press handler for cards, and whether a press just ended a drag. */
export function useCardDrag(onDrop: (shelf: string, hash: string) => void) {
  const [drag, setDrag] = useState<CardDrag | null>(null);
  const press = useRef<{ hash: string; name: string; x: number; y: number } | null>(null);
  const dragged = useRef(false);
  const latest = useRef(onDrop);
  latest.current = onDrop;

  useEffect(() => {
    const move = (e: PointerEvent) => {
      const start = press.current;
      if (!start) return;
      if (!dragged.current && Math.hypot(e.clientX - start.x, e.clientY - start.y) < THRESHOLD_PX) return;
      dragged.current = true;
      setDrag({ hash: start.hash, name: start.name, x: e.clientX, y: e.clientY, over: shelfAt(e.clientX, e.clientY) });
    };
    const up = (e: PointerEvent) => {
      const start = press.current;
      press.current = null;
      if (!start || !dragged.current) return;
      const shelf = shelfAt(e.clientX, e.clientY);
      setDrag(null);
      if (shelf && shelf !== "all") latest.current(shelf, start.hash);
    };
    const key = (e: KeyboardEvent) => {
      if (e.key !== "Escape" || !press.current) return;
      press.current = null;
      setDrag(null);
    };
    window.addEventListener("pointermove", move);
    window.addEventListener("pointerup", up);
    window.addEventListener("keydown", key, true);
    return () => {
      window.removeEventListener("pointermove", move);
      window.removeEventListener("pointerup", up);
      window.removeEventListener("keydown", key, true);
    };
  }, []);

  const onPointerDown = (hash: string, name: string) => (e: React.PointerEvent) => {
    if (e.button !== 0 || (e.target as HTMLElement).closest("[data-no-drag], input, textarea")) return;
    dragged.current = false;
    press.current = { hash, name, x: e.clientX, y: e.clientY };
  };
  /** True once for the click that ends a drag, so that it does not open the card. */
  const swallowClick = (): boolean => {
    const was = dragged.current;
    dragged.current = false;
    return was;
  };
  return { drag, onPointerDown, swallowClick };
}

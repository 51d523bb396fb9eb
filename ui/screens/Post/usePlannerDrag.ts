// Dragging a row of the Post screen onto a day of the week strip: it follows the pointer over
// the whole window once it has moved a few pixels, and plans the row on the day it is
// dropped on. The click that ends a drag is swallowed.
import { useEffect, useRef, useState, type PointerEvent as ReactPointerEvent } from "react";
import { droppedOn } from "./postScreen";
import type { ShownRow } from "./usePostRows";

const DRAG_START_PX = 6;

export interface Dragging {
  row: ShownRow;
  x: number;
  y: number;
  day: number | null;
  started: boolean;
  fromX: number;
  fromY: number;
}

export function usePlannerDrag() {
  const [drag, setDrag] = useState<Dragging | null>(null);
  const swallowClick = useRef(false);

  useEffect(() => {
    if (!drag) return;
    const dayAt = (x: number, y: number) => {
      const el = document.elementFromPoint?.(x, y)?.closest?.("[data-day]");
      return el ? Number(el.getAttribute("data-day")) : null;
    };
    const move = (e: PointerEvent) => {
      const started = drag.started || Math.hypot(e.clientX - drag.fromX, e.clientY - drag.fromY) >= DRAG_START_PX;
      setDrag({ ...drag, x: e.clientX, y: e.clientY, started, day: started ? dayAt(e.clientX, e.clientY) : null });
    };
    const up = () => {
      if (drag.started) {
        swallowClick.current = true;
        setTimeout(() => (swallowClick.current = false), 0);
        if (drag.day !== null) {
          const day = drag.day;
          drag.row.change((p) => ({ ...p, when: droppedOn(day, p.when, Date.now()) }));
        }
      }
      setDrag(null);
    };
    window.addEventListener("pointermove", move);
    window.addEventListener("pointerup", up);
    window.addEventListener("pointercancel", up);
    return () => {
      window.removeEventListener("pointermove", move);
      window.removeEventListener("pointerup", up);
      window.removeEventListener("pointercancel", up);
    };
  }, [drag]);

  const press = (row: ShownRow) => (e: ReactPointerEvent) => {
    if (e.button !== 0) return;
    e.preventDefault();
    setDrag({ row, x: e.clientX, y: e.clientY, day: null, started: false, fromX: e.clientX, fromY: e.clientY });
  };
  const clicked = (run: () => void) => () => {
    if (!swallowClick.current) run();
  };
  return { drag, press, clicked };
}

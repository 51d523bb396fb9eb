// Dragging a project card onto a shelf: a press becomes a drag after 6 px; the shelf under
// the pointer is the nearest element marked with data-shelf; Escape cancels. Once let go,
// the ghost flies into the shelf it was dropped on, or back to its card.
import { useEffect, useRef, useState } from "react";
import { motionMs } from "../../core/motion";

const THRESHOLD_PX = 6;
const INTO_SHELF_MS = 340;
const BACK_TO_CARD_MS = 380;
/** How small the ghost ends inside a shelf. */
export const INTO_SHELF_SCALE = 0.18;

/** Where a let-go ghost is flying: its offset from where it was let go, and for how long. */
interface Flight {
  into: boolean;
  dx: number;
  dy: number;
  ms: number;
}

export interface CardDrag {
  hash: string;
  name: string;
  poster?: string;
  x: number;
  y: number;
  over: string | null;
  flight?: Flight;
}

const shelfAt = (x: number, y: number): string | null =>
  (document.elementFromPoint?.(x, y)?.closest("[data-shelf]") as HTMLElement | null)?.dataset.shelf ?? null;

const centreOf = (element: Element | null): { x: number; y: number } | null => {
  const box = element?.getBoundingClientRect();
  return box ? { x: box.left + box.width / 2, y: box.top + box.height / 2 } : null;
};

/** The ghost's flight from where it was let go: into the shelf, or back to its card. */
function flightOf(drag: CardDrag, shelf: string | null): Flight {
  const into = shelf !== null;
  const marked = (attribute: "shelf" | "hash", value: string) =>
    Array.from(document.querySelectorAll<HTMLElement>(`[data-${attribute}]`)).find((e) => e.dataset[attribute] === value) ?? null;
  const card = into ? null : marked("hash", drag.hash)?.getBoundingClientRect();
  const target = into ? centreOf(marked("shelf", shelf)) : card ? { x: card.left, y: card.top } : null;
  const ms = motionMs(into ? INTO_SHELF_MS : BACK_TO_CARD_MS);
  return target ? { into, dx: target.x - drag.x, dy: target.y - drag.y, ms } : { into, dx: 0, dy: 0, ms };
}

/** Gives the drag going on, the press handler for cards, and whether a press just ended a drag. */
export function useCardDrag(onDrop: (shelf: string, hash: string) => void) {
  const [drag, setDrag] = useState<CardDrag | null>(null);
  const press = useRef<{ hash: string; name: string; poster?: string; x: number; y: number } | null>(null);
  const dragged = useRef(false);
  const shown = useRef<CardDrag | null>(null);
  const landing = useRef<ReturnType<typeof setTimeout> | null>(null);
  const latest = useRef(onDrop);
  latest.current = onDrop;

  useEffect(() => {
    const show = (next: CardDrag | null) => {
      shown.current = next;
      setDrag(next);
    };
    const land = () => {
      if (landing.current) clearTimeout(landing.current);
      landing.current = null;
    };
    /** Lets the ghost go: it flies to where it belongs and is gone once there. */
    const letGo = (shelf: string | null) => {
      const was = shown.current;
      land();
      if (!was) return show(null);
      const flight = flightOf(was, shelf);
      if (flight.ms <= 0) return show(null);
      show({ ...was, flight });
      landing.current = setTimeout(() => {
        landing.current = null;
        show(null);
      }, flight.ms);
    };
    const move = (e: PointerEvent) => {
      const start = press.current;
      if (!start) return;
      if (!dragged.current && Math.hypot(e.clientX - start.x, e.clientY - start.y) < THRESHOLD_PX) return;
      dragged.current = true;
      land();
      show({ hash: start.hash, name: start.name, poster: start.poster, x: e.clientX, y: e.clientY, over: shelfAt(e.clientX, e.clientY) });
    };
    const up = (e: PointerEvent) => {
      const start = press.current;
      press.current = null;
      if (!start || !dragged.current) return;
      const shelf = shelfAt(e.clientX, e.clientY);
      const taken = shelf && shelf !== "all" ? shelf : null;
      letGo(taken);
      if (taken) latest.current(taken, start.hash);
    };
    const key = (e: KeyboardEvent) => {
      if (e.key !== "Escape" || !press.current) return;
      press.current = null;
      letGo(null);
    };
    window.addEventListener("pointermove", move);
    window.addEventListener("pointerup", up);
    window.addEventListener("keydown", key, true);
    return () => {
      land();
      window.removeEventListener("pointermove", move);
      window.removeEventListener("pointerup", up);
      window.removeEventListener("keydown", key, true);
    };
  }, []);

  const onPointerDown = (hash: string, name: string, poster?: string) => (e: React.PointerEvent) => {
    if (e.button !== 0 || (e.target as HTMLElement).closest("[data-no-drag], input, textarea")) return;
    dragged.current = false;
    press.current = { hash, name, poster, x: e.clientX, y: e.clientY };
  };
  /** True once for the click that ends a drag, so that it does not open the card. */
  const swallowClick = (): boolean => {
    const was = dragged.current;
    dragged.current = false;
    return was;
  };
  return { drag, onPointerDown, swallowClick };
}

// Long lists and grids that scroll with the page render only the rows on screen and a few
// around them; the rows above and below are empty space of the same height, so the page's
// scroll height and position stay what they would be with every row drawn.
import { useCallback, useEffect, useLayoutEffect, useRef, useState, type CSSProperties, type RefObject } from "react";

/** Items drawn before anything is laid out (and where nothing ever is, as in tests). */
export const UNMEASURED_ITEMS = 60;
const OVERSCAN_ROWS = 3;

export interface Layout {
  columns: number;
  /** Height of one row with the gap below it, in pixels. */
  stride: number;
  /** The container's top and the viewport, in page pixels. */
  top: number;
  viewTop: number;
  viewHeight: number;
}

export interface Window {
  start: number;
  end: number;
  /** Space standing in for the rows not drawn. */
  before: number;
  after: number;
}

/** The items to draw for a layout, or the first ones while nothing is measured. */
export function windowFor(count: number, layout: Layout | null, overscan = OVERSCAN_ROWS): Window {
  if (!layout || layout.stride <= 0 || layout.columns <= 0) return { start: 0, end: Math.min(count, UNMEASURED_ITEMS), before: 0, after: 0 };
  const { columns, stride } = layout;
  const rows = Math.ceil(count / columns);
  const from = Math.floor((layout.viewTop - layout.top) / stride) - overscan;
  const to = Math.ceil((layout.viewTop + layout.viewHeight - layout.top) / stride) + overscan;
  // Scrolled past the end of a list that just shrank: its last rows, until the page catches up.
  const first = from >= rows ? Math.max(0, rows - (to - from)) : Math.max(from, 0);
  // At least one row stays drawn: it is what the rows are measured by.
  const last = Math.min(Math.max(to, first + 1), rows);
  return { start: first * columns, end: Math.min(last * columns, count), before: first * stride, after: (rows - last) * stride };
}

function columnsOf(el: HTMLElement): number {
  const template = getComputedStyle(el).gridTemplateColumns;
  if (!template || template === "none") return 1;
  return template.trim().split(/\s+/).length;
}

function measure(el: HTMLElement): Layout | null {
  if (!el.clientWidth) return null;
  const drawn = Array.from(el.children).filter((c) => !(c as HTMLElement).dataset.windowedSpace) as HTMLElement[];
  const last = drawn[drawn.length - 1];
  if (!last?.offsetHeight) return null;
  const style = getComputedStyle(el);
  const gap = parseFloat(style.rowGap) || 0;
  const rect = el.getBoundingClientRect();
  return {
    columns: columnsOf(el),
    stride: last.offsetHeight + gap,
    top: rect.top + window.scrollY,
    viewTop: window.scrollY,
    viewHeight: window.innerHeight,
  };
}

const same = (a: Window, b: Window) => a.start === b.start && a.end === b.end && a.before === b.before && a.after === b.after;

/**
 * The window of a page-scrolled grid (or list: a grid of one column) of `count` items whose
 * rows are all one height. The container's padding holds the space of the rows not drawn:
 * spread `style` on it and draw items `start` to `end`.
 */
export function useWindowed(container: RefObject<HTMLElement>, count: number): Window & { style: CSSProperties } {
  const [win, setWin] = useState<Window>(() => windowFor(count, null));
  const latest = useRef(win);

  const update = useCallback(() => {
    const el = container.current;
    if (!el) return;
    const next = windowFor(count, measure(el));
    if (!same(next, latest.current)) {
      latest.current = next;
      setWin(next);
    }
  }, [container, count]);

  useLayoutEffect(update);
  useEffect(() => {
    let frame = 0;
    const soon = () => {
      if (!frame) frame = requestAnimationFrame(() => ((frame = 0), update()));
    };
    window.addEventListener("scroll", soon, { passive: true });
    window.addEventListener("resize", soon);
    const observer = typeof ResizeObserver === "function" ? new ResizeObserver(soon) : null;
    if (container.current) observer?.observe(container.current);
    return () => {
      cancelAnimationFrame(frame);
      window.removeEventListener("scroll", soon);
      window.removeEventListener("resize", soon);
      observer?.disconnect();
    };
  }, [container, update]);

  const end = Math.min(win.end, count);
  return { ...win, end, style: { paddingTop: win.before, paddingBottom: win.after } };
}

/** Remembers a screen's scroll position while the page lives and brings it back once `ready`. */
export function useKeptScroll(key: string, ready: boolean) {
  const restored = useRef(false);
  const at = useRef(0);
  useEffect(() => {
    const note = () => void (at.current = window.scrollY);
    window.addEventListener("scroll", note, { passive: true });
    return () => {
      window.removeEventListener("scroll", note);
      keptScroll.set(key, at.current);
    };
  }, [key]);
  useLayoutEffect(() => {
    if (!ready || restored.current) return;
    restored.current = true;
    const kept = keptScroll.get(key);
    if (kept) window.scrollTo(0, kept);
  }, [key, ready]);
}

const keptScroll = new Map<string, number>();

// Long lists and grids that scroll with the page render only the rows on screen and a few
// around them; the rows above and below are empty space of the same height, so the page's
// scroll height and position stay what they would be with every row drawn.
import { useCallback, useEffect, useLayoutEffect, useRef, useState, type CSSProperties, type FocusEvent, type RefObject } from "react";

/** Items drawn before anything is laid out (and where nothing ever is, as in tests). */
export const UNMEASURED_ITEMS = 60;
const OVERSCAN_ROWS = 3;

export interface View {
  /** The container's top and the viewport, in page pixels. */
  top: number;
  viewTop: number;
  viewHeight: number;
}

export interface Layout extends View {
  columns: number;
  /** Height of one row with the gap below it, in pixels. */
  stride: number;
  /** Height of one item, as laid out. */
  height?: number;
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
  const drawn = Array.from(el.children).filter((c) => !(c as HTMLElement).dataset.windowedSpace && !(c as HTMLElement).dataset.windowedKept) as HTMLElement[];
  const last = drawn[drawn.length - 1];
  // The row's height as laid out, fractions and all: a rounded one would set the drawn rows a
  // little off where they belong, further with each row above, and move every drawn item (to be
  // painted again) each time the window moves by a row.
  const height = last?.getBoundingClientRect().height;
  if (!height) return null;
  const style = getComputedStyle(el);
  const gap = parseFloat(style.rowGap) || 0;
  const rect = el.getBoundingClientRect();
  return {
    columns: columnsOf(el),
    stride: height + gap,
    height,
    top: rect.top + window.scrollY,
    viewTop: window.scrollY,
    viewHeight: window.innerHeight,
  };
}

const same = (a: Window, b: Window) => a.start === b.start && a.end === b.end && a.before === b.before && a.after === b.after;

// Calls `update` now, again whenever it changes (what it measures by changed), and at most
// once a frame whenever the page scrolls or resizes or the container or the page's body
// changes size (as when something above the container grows). Not after every render: a
// render the window's own change made would lay the page out at once, inside the task that
// drew the new rows, where the frame after it lays it out anyway.
function useFollowPage(container: RefObject<HTMLElement>, update: () => void) {
  useLayoutEffect(update, [update]);
  useEffect(() => {
    let frame = 0;
    const soon = () => {
      if (!frame) frame = requestAnimationFrame(() => ((frame = 0), update()));
    };
    window.addEventListener("scroll", soon, { passive: true });
    window.addEventListener("resize", soon);
    const observer = typeof ResizeObserver === "function" ? new ResizeObserver(soon) : null;
    if (container.current) observer?.observe(container.current);
    observer?.observe(document.body);
    return () => {
      cancelAnimationFrame(frame);
      window.removeEventListener("scroll", soon);
      window.removeEventListener("resize", soon);
      observer?.disconnect();
    };
  }, [container, update]);
}

// Keeps a window in state, set again only when `next` (or the one given) differs.
function useWindowState(initial: () => Window, next: () => Window | null): [Window, () => void, (w: Window) => void] {
  const [win, setWin] = useState<Window>(initial);
  const latest = useRef(win);
  const set = useCallback((w: Window) => {
    if (!same(w, latest.current)) {
      latest.current = w;
      setWin(w);
    }
  }, []);
  const update = useCallback(() => {
    const w = next();
    if (w) set(w);
  }, [next, set]);
  return [win, update, set];
}

/**
 * The window of a page-scrolled grid (or list: a grid of one column) of `count` items whose
 * rows are all one height. The container's padding holds the space of the rows not drawn:
 * spread `style` on it and draw items `start` to `end`.
 */
export function useWindowed(
  container: RefObject<HTMLElement>,
  count: number,
): Window & { style: CSSProperties; onScreen: readonly [number, number] | null; itemHeight: number } {
  // The layout the window was last worked out from: which items were on screen then, and how
  // high a placeholder must be to stand in for one.
  const laid = useRef<Layout | null>(null);
  const next = useCallback(() => {
    if (!container.current) return null;
    laid.current = measure(container.current);
    return windowFor(count, laid.current);
  }, [container, count]);
  const [win, update] = useWindowState(() => windowFor(count, null), next);
  useFollowPage(container, update);
  const end = Math.min(win.end, count);
  const layout = laid.current;
  const screen = layout?.height ? windowFor(count, layout, 0) : null;
  return {
    ...win,
    end,
    style: { paddingTop: win.before, paddingBottom: win.after },
    onScreen: screen && [screen.start, screen.end],
    itemHeight: layout?.height ?? 0,
  };
}

/** Items made whole each frame while a window moves on faster than they can all be drawn. */
export const WHOLE_PER_FRAME = 4;

/**
 * Which of the drawn items (`keys`, in order) to draw whole: those whole before that are still
 * drawn, and `perFrame` more, those on screen (`onScreen`, indices into `keys`) first, then the
 * nearest to it.
 */
export function wholeNext(keys: readonly string[], whole: ReadonlySet<string>, onScreen: readonly [number, number], perFrame = WHOLE_PER_FRAME): Set<string> {
  const next = new Set<string>();
  const waiting: number[] = [];
  keys.forEach((k, i) => (whole.has(k) ? next.add(k) : waiting.push(i)));
  const [from, to] = onScreen;
  const distance = (i: number) => (i < from ? from - i : i >= to ? i - to + 1 : 0);
  waiting.sort((a, b) => distance(a) - distance(b) || a - b);
  for (const i of waiting.slice(0, perFrame)) next.add(keys[i]);
  return next;
}

/**
 * Spreads drawing a moving window's new items over frames: scrolled quickly (a fling, the scroll
 * bar dragged, a jump to the end), the items that come into the window are drawn whole a few a
 * frame, those on screen first, and stand as placeholders of their size until then, so that no
 * frame holds the page up drawing dozens at once. Items whole stay whole while drawn. When the
 * list itself changes (a search, another shelf) the window hasn't moved, and every item is drawn
 * whole at once. Gives the keys to draw whole, or null for all of them (before anything is laid
 * out). `at` is where the window starts; `onScreen` indexes `keys`.
 */
export function useWholeItems(keys: readonly string[], onScreen: readonly [number, number] | null, at: number): ReadonlySet<string> | null {
  const [frame, setFrame] = useState(0);
  const seen = useRef<{ at: number; frame: number; keys: readonly string[]; whole: ReadonlySet<string> } | null>(null);
  const was = seen.current;
  let whole: ReadonlySet<string> | null = null;
  if (onScreen && was) {
    if (was.at !== at || was.frame !== frame) whole = wholeNext(keys, was.whole, onScreen);
    // Drawn again for something else (a job's progress): the same items, as they were.
    else if (was.whole.size < was.keys.length && sameKeys(was.keys, keys)) whole = was.whole;
  }
  const waiting = whole !== null && whole.size < keys.length;
  useLayoutEffect(() => {
    seen.current = { at, frame, keys, whole: whole ?? new Set(keys) };
  });
  useEffect(() => {
    if (!waiting) return;
    const next = requestAnimationFrame(() => setFrame((f) => f + 1));
    return () => cancelAnimationFrame(next);
  });
  return whole;
}

const sameKeys = (a: readonly string[], b: readonly string[]) => a.length === b.length && a.every((k, i) => k === b[i]);

/**
 * Items `start` to `end`, and the one at `kept` (the one holding the keyboard focus) where it
 * lies outside them, in its place before or after them so that the others come and go around it.
 */
export function drawnWith<T>(items: readonly T[], start: number, end: number, kept: number): { drawn: T[]; kept: T | null } {
  const drawn = items.slice(start, end);
  if (kept < 0 || kept >= items.length || (kept >= start && kept < end)) return { drawn, kept: null };
  if (kept < start) drawn.unshift(items[kept]);
  else drawn.push(items[kept]);
  return { drawn, kept: items[kept] };
}

/**
 * An item drawn only to keep the keyboard focus while scrolled out of the window: out of the
 * layout's flow and of sight; `data-windowed-kept` leaves it out of the measuring.
 */
export const KEPT_STYLE: CSSProperties = { position: "absolute", width: 1, height: 1, overflow: "hidden", clipPath: "inset(50%)" };

/** Follows which item of `container` holds the keyboard focus, by the `attribute` of the item around it. */
export function useFocusedItem(attribute: string): { focused: string | null; onFocus: (e: FocusEvent) => void; onBlur: (e: FocusEvent) => void } {
  const [focused, setFocused] = useState<string | null>(null);
  const onFocus = useCallback(
    (e: FocusEvent) => setFocused((e.target as HTMLElement).closest<HTMLElement>(`[${attribute}]`)?.getAttribute(attribute) ?? null),
    [attribute],
  );
  const onBlur = useCallback((e: FocusEvent) => {
    if (!e.currentTarget.contains(e.relatedTarget as Node | null)) setFocused(null);
  }, []);
  return { focused, onFocus, onBlur };
}

/** Rows drawn of a list of rows of different heights before anything is laid out. */
export const UNMEASURED_ROWS = 20;
const OVERSCAN_PX = 800;

/**
 * The rows to draw of a list whose rows differ in height (`heights`, each with the space
 * below it), or the first ones while nothing is laid out.
 */
export function rowsWindowFor(heights: readonly number[], view: View | null, overscan = OVERSCAN_PX): Window {
  const count = heights.length;
  if (!view) return { start: 0, end: Math.min(count, UNMEASURED_ROWS), before: 0, after: 0 };
  const from = view.viewTop - view.top - overscan;
  const to = view.viewTop + view.viewHeight - view.top + overscan;
  let total = 0;
  for (const h of heights) total += h;
  let y = 0;
  let start = -1;
  let before = 0;
  let end = count;
  let drawnTo = total;
  for (let i = 0; i < count; i++) {
    if (start < 0 && y + heights[i] > from) {
      start = i;
      before = y;
    }
    if (start >= 0 && i > start && y >= to) {
      end = i;
      drawnTo = y;
      break;
    }
    y += heights[i];
  }
  // Scrolled past the end of a list that just shrank: its last row, until the page catches up.
  if (start < 0) {
    if (!count) return { start: 0, end: 0, before: 0, after: 0 };
    start = count - 1;
    before = total - heights[count - 1];
  }
  return { start, end, before, after: total - drawnTo };
}

/**
 * The window of a page-scrolled list of rows of different heights, known beforehand (a row
 * drawn must be as high as said). Spread `style` on the container and draw rows `start` to `end`.
 * `bring` scrolls a row to a third of the way down the screen and draws it at once.
 */
export function useWindowedRows(
  container: RefObject<HTMLElement>,
  heights: readonly number[],
): Window & { style: CSSProperties; bring: (row: number) => void } {
  const next = useCallback(() => {
    const el = container.current;
    // Not laid out (hidden, or nothing is): the window stays as it was.
    if (!el?.clientWidth) return null;
    return rowsWindowFor(heights, { top: el.getBoundingClientRect().top + window.scrollY, viewTop: window.scrollY, viewHeight: window.innerHeight });
  }, [container, heights]);
  const [win, update, set] = useWindowState(() => rowsWindowFor(heights, null), next);
  useFollowPage(container, update);
  const bring = (row: number) => {
    const el = container.current;
    if (!el || row < 0 || row >= heights.length) return;
    let above = 0;
    for (let i = 0; i < row; i++) above += heights[i];
    const top = el.getBoundingClientRect().top + window.scrollY;
    const viewTop = Math.max(0, top + above - window.innerHeight / 3);
    window.scrollTo(0, viewTop);
    set(rowsWindowFor(heights, { top, viewTop, viewHeight: window.innerHeight }));
  };
  // A list that shrank under a window kept while not laid out starts again from its top.
  const shown = win.start < heights.length ? win : rowsWindowFor(heights, null);
  const end = Math.min(shown.end, heights.length);
  return { ...shown, end, style: { paddingTop: shown.before, paddingBottom: shown.after }, bring };
}

/** A container's inner width, followed as it changes; 0 while it is not laid out. */
export function useWidth(container: RefObject<HTMLElement>): number {
  const [width, setWidth] = useState(0);
  useLayoutEffect(() => {
    const el = container.current;
    if (!el) return;
    const read = () => setWidth(el.clientWidth);
    read();
    if (typeof ResizeObserver !== "function") return;
    const observer = new ResizeObserver(read);
    observer.observe(el);
    return () => observer.disconnect();
  }, [container]);
  return width;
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

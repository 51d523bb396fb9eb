// The home's grid of cards drawn in a window over the shown rows: the window, the card holding
// the keyboard focus kept drawn while scrolled out of it, and cards coming into it drawn a few a
// frame while scrolled fast.
import { useMemo, useRef } from "react";
import { drawnWith, useFocusedItem, useKeptScroll, useWholeItems, useWindowed } from "../../core/windowed";
import type { Row } from "./rows";

/** `lead` items (the drop tile) stand before the cards. */
export function useHomeGrid(shown: Row[], lead: number, anyRows: boolean) {
  const grid = useRef<HTMLDivElement>(null);
  const win = useWindowed(grid, lead + shown.length);
  const { focused, onFocus, onBlur } = useFocusedItem("data-hash");
  const focusedAt = useMemo(() => (focused ? shown.findIndex((r) => r.fileHash === focused) : -1), [focused, shown]);
  const from = Math.max(0, win.start - lead);
  const { drawn, kept } = drawnWith(shown, from, Math.max(0, win.end - lead), focusedAt);
  const whole = useWholeItems(
    (kept ? drawn.filter((r) => r !== kept) : drawn).map((r) => r.fileHash),
    win.onScreen && [win.onScreen[0] - lead - from, win.onScreen[1] - lead - from],
    win.start,
  );
  useKeptScroll("projects", anyRows);
  /** Whether the row's card waits as a placeholder this frame. */
  const waiting = (row: Row) => !!whole && row !== kept && !whole.has(row.fileHash);
  return { grid, win, drawn, kept, waiting, onFocus, onBlur };
}

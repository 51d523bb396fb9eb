// A popover under a top-bar button: a press outside or Escape closes it (Escape hands the
// focus back to the button), fading out over 140 ms.
import { useEffect, useRef, useState, type ReactNode, type RefObject } from "react";

export const CLOSING_MS = 140;

export function usePopover(): { open: boolean; closing: boolean; toggle: () => void; close: (refocus?: boolean) => void; anchor: RefObject<HTMLButtonElement>; box: RefObject<HTMLDivElement> } {
  const [open, setOpen] = useState(false);
  const [closing, setClosing] = useState(false);
  const anchor = useRef<HTMLButtonElement>(null);
  const box = useRef<HTMLDivElement>(null);
  const timer = useRef<number | null>(null);
  const close = (refocus = false) => {
    if (!open || closing) return;
    setClosing(true);
    timer.current = window.setTimeout(() => {
      setOpen(false);
      setClosing(false);
    }, CLOSING_MS);
    if (refocus) anchor.current?.focus();
  };
  const closeRef = useRef(close);
  closeRef.current = close;
  useEffect(() => () => {
    if (timer.current !== null) window.clearTimeout(timer.current);
  }, []);
  useEffect(() => {
    if (!open) return;
    const onDown = (e: PointerEvent) => {
      const target = e.target as Node | null;
      if (target && (box.current?.contains(target) || anchor.current?.contains(target))) return;
      closeRef.current();
    };
    const onKey = (e: KeyboardEvent) => {
      if (e.key !== "Escape") return;
      e.stopPropagation();
      closeRef.current(true);
    };
    window.addEventListener("pointerdown", onDown, true);
    window.addEventListener("keydown", onKey, true);
    return () => {
      window.removeEventListener("pointerdown", onDown, true);
      window.removeEventListener("keydown", onKey, true);
    };
  }, [open]);
  return { open, closing, toggle: () => (open ? close() : setOpen(true)), close, anchor, box };
}

export function PopoverBox({ label, width, closing, box, children }: { label: string; width: number; closing: boolean; box: RefObject<HTMLDivElement>; children: ReactNode }) {
  return (
    <div
      ref={box}
      role="dialog"
      aria-label={label}
      style={{ width, transition: `opacity ${CLOSING_MS}ms ease-out` }}
      className={`absolute right-0 top-full z-30 mt-2 rounded-2xl border border-line bg-ground p-4 text-sm text-ink shadow-xl ${closing ? "opacity-0" : "opacity-100"}`}
    >
      {children}
    </div>
  );
}

export const count = (n: number) => n.toLocaleString("en-AU");

/** A labelled figure of a credits card or popover. */
export function Row({ label, value }: { label: string; value: string }) {
  return (
    <div className="flex justify-between gap-2 py-0.5 text-sm">
      <span className="opacity-70">{label}</span>
      <span className="font-mono">{value}</span>
    </div>
  );
}

/** A bar of the share left, at least 2 % wide when above 0; the alarm colour when low. */
export function ShareBar({ share, alarm = share <= 0.1 }: { share: number; alarm?: boolean }) {
  const width = share > 0 ? Math.max(2, share * 100) : 0;
  return (
    <div className="my-2 h-1.5 w-full overflow-hidden rounded-full bg-line" aria-hidden="true">
      <div className={`h-full rounded-full ${alarm ? "bg-red-500" : "bg-accent"}`} style={{ width: `${width}%`, transition: "width 700ms ease-out" }} />
    </div>
  );
}

// The colour picker: a floating dialog with a shade square, a hue strip and a hex field.
import { useEffect, useLayoutEffect, useRef, useState, type KeyboardEvent, type PointerEvent } from "react";
import { motionMs } from "../../core/motion";
import { clamp, hexFieldText, hexToHsv, hsvToHex, isHex, pickerPlace, PICKER_START, PICKER_WIDTH, stepHue, stepShade, type Hsv } from "./colours";

export const CLOSE_MS = 140;

export interface ColourPickerProps {
  /** The colour it opens at; anything but a hex code opens at yellow. */
  start: string;
  /** The button it belongs to: placed by it, focused again after Escape. */
  anchor: HTMLElement;
  onAdd: (hex: string) => void;
  onClose: () => void;
}

/** Follows a pointer pressed on an element, giving its position as shares of the element's box. */
function drag(e: PointerEvent<HTMLElement>, onMove: (x: number, y: number) => void) {
  const box = e.currentTarget.getBoundingClientRect();
  const move = (x: number, y: number) => onMove(clamp((x - box.left) / Math.max(1, box.width), 0, 1), clamp((y - box.top) / Math.max(1, box.height), 0, 1));
  move(e.clientX, e.clientY);
  const onPointerMove = (ev: globalThis.PointerEvent) => move(ev.clientX, ev.clientY);
  const stop = () => {
    window.removeEventListener("pointermove", onPointerMove);
    window.removeEventListener("pointerup", stop);
  };
  window.addEventListener("pointermove", onPointerMove);
  window.addEventListener("pointerup", stop);
}

const arrow = (key: string) => ({ ArrowLeft: [-1, 0], ArrowRight: [1, 0], ArrowUp: [0, 1], ArrowDown: [0, -1] })[key] as [number, number] | undefined;

export function ColourPicker({ start, anchor, onAdd, onClose }: ColourPickerProps) {
  const [hsv, setHsv] = useState<Hsv>(() => hexToHsv(isHex(start) ? start.toLowerCase() : PICKER_START));
  const hex = hsvToHex(hsv);
  const [field, setField] = useState(hex);
  const [place, setPlace] = useState({ left: 0, top: 0 });
  const [closing, setClosing] = useState(false);
  const dialog = useRef<HTMLDivElement>(null);
  const addButton = useRef<HTMLButtonElement>(null);
  const closingRef = useRef(false);

  const change = (next: Hsv) => {
    setHsv(next);
    setField(hsvToHex(next));
  };

  const close = (refocus = false) => {
    if (closingRef.current) return;
    closingRef.current = true;
    setClosing(true);
    setTimeout(() => {
      onClose();
      if (refocus) anchor.focus();
    }, motionMs(CLOSE_MS));
  };

  useLayoutEffect(() => {
    const placeIt = () => {
      const r = anchor.getBoundingClientRect();
      setPlace(pickerPlace({ left: r.left, top: r.top, width: r.width, height: r.height }, dialog.current?.offsetHeight ?? 0, { width: window.innerWidth, height: window.innerHeight }));
    };
    placeIt();
    window.addEventListener("resize", placeIt);
    return () => window.removeEventListener("resize", placeIt);
  }, [anchor]);

  useEffect(() => {
    addButton.current?.focus();
    const onDown = (e: globalThis.PointerEvent) => {
      if (dialog.current && !dialog.current.contains(e.target as Node) && !anchor.contains(e.target as Node)) close();
    };
    window.addEventListener("pointerdown", onDown, true);
    return () => window.removeEventListener("pointerdown", onDown, true);
  }, []); // eslint-disable-line react-hooks/exhaustive-deps

  const add = () => {
    onAdd(hex);
    close();
  };

  const onKey = (e: KeyboardEvent) => {
    if (e.key === "Escape") {
      e.stopPropagation();
      e.preventDefault();
      close(true);
    }
  };

  const shadeKey = (e: KeyboardEvent) => {
    const d = arrow(e.key);
    if (!d) return;
    e.preventDefault();
    change({ ...hsv, s: stepShade(hsv.s, d[0], e.shiftKey), v: stepShade(hsv.v, d[1], e.shiftKey) });
  };

  const hueKey = (e: KeyboardEvent) => {
    const d = arrow(e.key);
    if (!d) return;
    e.preventDefault();
    change({ ...hsv, h: stepHue(hsv.h, d[0] || d[1], e.shiftKey) });
  };

  const typed = (text: string) => {
    const shown = hexFieldText(text);
    setField(shown);
    if (isHex(shown)) setHsv(hexToHsv(shown.toLowerCase()));
  };

  return (
    <div
      ref={dialog}
      role="dialog"
      aria-label="Add a highlight colour"
      data-edit-panel
      onKeyDown={onKey}
      className={`fixed z-50 rounded-xl border border-line bg-ground p-3 shadow-xl transition-opacity duration-150 ${closing ? "opacity-0" : "opacity-100"}`}
      style={{ left: place.left, top: place.top, width: PICKER_WIDTH }}
    >
      <div
        role="slider"
        tabIndex={0}
        aria-label="Strength and brightness"
        aria-valuetext={`Strength ${Math.round(hsv.s * 100)}%, brightness ${Math.round(hsv.v * 100)}%`}
        onPointerDown={(e) => drag(e, (x, y) => change({ ...hsv, s: x, v: 1 - y }))}
        onKeyDown={shadeKey}
        className="relative h-32 w-full cursor-crosshair touch-none rounded-md"
        style={{ background: `linear-gradient(to top, #000, transparent), linear-gradient(to right, #fff, hsl(${hsv.h} 100% 50%))` }}
      >
        <span className="pointer-events-none absolute h-3 w-3 -translate-x-1/2 translate-y-1/2 rounded-full border-2 border-white shadow" style={{ left: `${hsv.s * 100}%`, bottom: `${hsv.v * 100}%` }} />
      </div>
      <div
        role="slider"
        tabIndex={0}
        aria-label="Hue"
        aria-valuemin={0}
        aria-valuemax={359}
        aria-valuenow={Math.round(hsv.h)}
        onPointerDown={(e) => drag(e, (x) => change({ ...hsv, h: Math.min(359.99, x * 360) }))}
        onKeyDown={hueKey}
        className="relative mt-2 h-3 w-full cursor-pointer touch-none rounded-full"
        style={{ background: "linear-gradient(to right, #f00, #ff0, #0f0, #0ff, #00f, #f0f, #f00)" }}
      >
        <span className="pointer-events-none absolute top-1/2 h-4 w-4 -translate-x-1/2 -translate-y-1/2 rounded-full border-2 border-white shadow" style={{ left: `${(hsv.h / 360) * 100}%` }} />
      </div>
      <div className="mt-2 flex items-center gap-2">
        <span className="h-7 w-7 shrink-0 rounded-full border border-line" style={{ backgroundColor: hex }} />
        <input
          aria-label="Colour code"
          value={field}
          maxLength={7}
          onChange={(e) => typed(e.target.value)}
          onBlur={() => setField(hex)}
          onKeyDown={(e) => {
            if (e.key === "Enter") {
              e.preventDefault();
              add();
            }
          }}
          className="min-w-0 flex-1 rounded border border-line bg-transparent px-2 py-1 font-mono text-sm"
        />
      </div>
      <div className="mt-3 flex justify-end gap-2">
        <button type="button" onClick={() => close()} className="rounded-full px-3 py-1 text-sm">
          Cancel
        </button>
        <button ref={addButton} type="button" onClick={add} className="rounded-full bg-accent px-3 py-1 text-sm text-ground">
          Add colour
        </button>
      </div>
    </div>
  );
}

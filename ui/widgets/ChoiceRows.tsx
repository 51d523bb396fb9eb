// Rows of choices with a marker that slides to the chosen one: the segmented control and
// the tab row.
import { useLayoutEffect, useRef, useState, type ReactNode } from "react";
import { useSpring } from "../core/hooks";

interface Box {
  left: number;
  width: number;
}

/** Measures the chosen element of a row, again whenever the row resizes. */
function useChosenBox(chosenKey: string): [React.RefObject<HTMLDivElement>, Box | null] {
  const row = useRef<HTMLDivElement>(null);
  const [box, setBox] = useState<Box | null>(null);
  useLayoutEffect(() => {
    const element = row.current;
    if (!element) return;
    const measure = () => {
      const chosen = element.querySelector<HTMLElement>(`[data-choice][data-chosen="true"]`);
      setBox(chosen ? { left: chosen.offsetLeft, width: chosen.offsetWidth } : null);
    };
    measure();
    if (typeof ResizeObserver === "undefined") return;
    const observer = new ResizeObserver(measure);
    observer.observe(element);
    return () => observer.disconnect();
  }, [chosenKey]);
  return [row, box];
}

function Marker({ box, className }: { box: Box | null; className: string }) {
  const marker = useRef<HTMLSpanElement>(null);
  useSpring(box?.left ?? 0, (v) => marker.current?.style.setProperty("transform", `translateX(${v}px)`));
  useSpring(box?.width ?? 0, (v) => marker.current?.style.setProperty("width", `${v}px`));
  if (!box) return null;
  return <span ref={marker} aria-hidden="true" className={`pointer-events-none absolute left-0 ${className}`} />;
}

export interface Choice<T extends string> {
  value: T;
  label: ReactNode;
}

export function SegmentedControl<T extends string>({ options, value, onChange, label }: { options: Choice<T>[]; value: T; onChange: (v: T) => void; label?: string }) {
  const [row, box] = useChosenBox(value);
  return (
    <div ref={row} role="group" aria-label={label} className="relative inline-flex rounded-full border border-line p-0.5">
      <Marker box={box} className="inset-y-0.5 rounded-full bg-accent opacity-20" />
      {options.map((o) => (
        <button
          key={o.value}
          type="button"
          data-choice
          data-chosen={o.value === value}
          aria-pressed={o.value === value}
          onClick={() => onChange(o.value)}
          className="relative rounded-full px-3 py-1 text-sm"
        >
          {o.label}
        </button>
      ))}
    </div>
  );
}

export function TabRow<T extends string>({ tabs, value, onChange, label }: { tabs: { key: T; label: ReactNode }[]; value: T; onChange: (k: T) => void; label?: string }) {
  const [row, box] = useChosenBox(value);
  return (
    <div ref={row} role="tablist" aria-label={label} className="relative flex gap-4 border-b border-line">
      <Marker box={box} className="-bottom-px h-0.5 bg-accent" />
      {tabs.map((t) => (
        <button
          key={t.key}
          type="button"
          role="tab"
          data-choice
          data-chosen={t.key === value}
          aria-selected={t.key === value}
          onClick={() => onChange(t.key)}
          className="relative py-2 text-sm"
        >
          {t.label}
        </button>
      ))}
    </div>
  );
}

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

/** The marker appears once the chosen choice is measured, standing there; it slides on later changes. */
function Marker({ box, className }: { box: Box | null; className: string }) {
  return box ? <SlidingMarker box={box} className={className} /> : null;
}

function SlidingMarker({ box, className }: { box: Box; className: string }) {
  const marker = useRef<HTMLSpanElement>(null);
  useSpring(box.left, (v) => marker.current?.style.setProperty("transform", `translateX(${v}px)`));
  useSpring(box.width, (v) => marker.current?.style.setProperty("width", `${v}px`));
  return <span ref={marker} aria-hidden="true" className={`pointer-events-none absolute left-0 ${className}`} />;
}

export interface Choice<T extends string> {
  value: T;
  label: ReactNode;
}

interface RowProps<T extends string> {
  choices: Choice<T>[];
  value: T;
  onChange: (v: T) => void;
  label?: string;
}

/** One row of choices; `tabs` makes it a tab list with an underline marker. */
function ChoiceRow<T extends string>({ choices, value, onChange, label, tabs }: RowProps<T> & { tabs: boolean }) {
  const [row, box] = useChosenBox(value);
  return (
    <div
      ref={row}
      role={tabs ? "tablist" : "group"}
      aria-label={label}
      className={tabs ? "relative flex gap-4 border-b border-line" : "relative inline-flex rounded-full border border-line p-0.5"}
    >
      <Marker box={box} className={tabs ? "-bottom-px h-0.5 bg-accent" : "inset-y-0.5 rounded-full bg-accent opacity-20"} />
      {choices.map((c) => (
        <button
          key={c.value}
          type="button"
          role={tabs ? "tab" : undefined}
          data-choice
          data-chosen={c.value === value}
          aria-selected={tabs ? c.value === value : undefined}
          aria-pressed={tabs ? undefined : c.value === value}
          onClick={() => onChange(c.value)}
          className={tabs ? "relative py-2 text-sm" : "relative rounded-full px-3 py-1 text-sm"}
        >
          {c.label}
        </button>
      ))}
    </div>
  );
}

export function SegmentedControl<T extends string>({ options, ...rest }: Omit<RowProps<T>, "choices"> & { options: Choice<T>[] }) {
  return <ChoiceRow choices={options} tabs={false} {...rest} />;
}

export function TabRow<T extends string>({ tabs, ...rest }: Omit<RowProps<T>, "choices"> & { tabs: { key: T; label: ReactNode }[] }) {
  return <ChoiceRow choices={tabs.map((t) => ({ value: t.key, label: t.label }))} tabs {...rest} />;
}

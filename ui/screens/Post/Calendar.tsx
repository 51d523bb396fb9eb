// A month calendar with quarter-hour steps and quick times, for planning when a post goes out.
import { useEffect, useRef, useState } from "react";
import { atHour, monthGrid, movedBy, onDay, QUICK_HOURS, timeOfDay, validTime } from "./composer";

export interface CalendarProps {
  value: string;
  onChange: (when: string) => void;
  now?: Date;
}

const HEADINGS = ["Mo", "Tu", "We", "Th", "Fr", "Sa", "Su"];
const sameDay = (a: Date, b: Date) => a.getFullYear() === b.getFullYear() && a.getMonth() === b.getMonth() && a.getDate() === b.getDate();
const monthIndex = (d: Date) => d.getFullYear() * 12 + d.getMonth();

export function Calendar({ value, onChange, now = new Date() }: CalendarProps) {
  const chosen = validTime(value) ?? now;
  const [shown, setShown] = useState(() => monthIndex(chosen));
  const [slide, setSlide] = useState(0);
  const grid = useRef<HTMLDivElement>(null);
  // The grid slides in from the side the month came from.
  useEffect(() => {
    if (slide) grid.current?.animate?.([{ transform: `translateX(${slide * 24}px)`, opacity: 0 }, { transform: "none", opacity: 1 }], { duration: 200, easing: "ease-out" });
  }, [shown, slide]);
  const year = Math.floor(shown / 12);
  const month = shown % 12;
  const today = new Date(now.getFullYear(), now.getMonth(), now.getDate());
  const turn = (by: number) => {
    setSlide(by);
    setShown((m) => m + by);
  };
  const change = (when: string) => {
    const d = new Date(when);
    if (monthIndex(d) !== shown) setShown(monthIndex(d));
    onChange(when);
  };
  const dayText = chosen.toLocaleDateString(undefined, { weekday: "short", day: "numeric", month: "short" });

  return (
    <div data-testid="calendar" className="flex max-w-sm flex-col gap-2">
      <p role="status" className="text-sm font-semibold">
        {dayText}, {timeOfDay(chosen, true)}
      </p>
      <div className="flex items-center justify-between">
        <button type="button" aria-label="The month before" disabled={shown <= monthIndex(now)} onClick={() => turn(-1)} className="px-2 disabled:opacity-30">
          ‹
        </button>
        <span className="text-sm">{new Date(year, month, 1).toLocaleDateString(undefined, { month: "long", year: "numeric" })}</span>
        <button type="button" aria-label="The month after" onClick={() => turn(1)} className="px-2">
          ›
        </button>
      </div>
      <div ref={grid} className="grid grid-cols-7 gap-1 text-center text-xs">
        {HEADINGS.map((h) => (
          <span key={h} className="opacity-60">
            {h}
          </span>
        ))}
        {monthGrid(year, month).map((day) => {
          const isChosen = sameDay(day, chosen);
          return (
            <button
              key={day.toISOString()}
              type="button"
              disabled={day < today}
              aria-pressed={isChosen}
              onClick={() => change(onDay(chosen, day))}
              className={`rounded-full py-1 disabled:opacity-20 ${isChosen ? "bg-accent text-white" : ""} ${sameDay(day, now) ? "ring-1 ring-accent" : ""} ${day.getMonth() !== month ? "opacity-50" : ""}`}
            >
              {day.getDate()}
            </button>
          );
        })}
      </div>
      <div className="flex flex-wrap items-center gap-1 text-xs">
        <button type="button" aria-label="A quarter of an hour earlier" onClick={() => change(movedBy(chosen, -15))} className="rounded-full border border-line px-2">
          −
        </button>
        <button type="button" aria-label="A quarter of an hour later" onClick={() => change(movedBy(chosen, 15))} className="rounded-full border border-line px-2">
          +
        </button>
        {QUICK_HOURS.map((h) => {
          const on = chosen.getHours() === h && chosen.getMinutes() === 0;
          return (
            <button key={h} type="button" aria-pressed={on} onClick={() => change(atHour(chosen, h))} className={`rounded-full border px-2 ${on ? "border-accent bg-accent text-white" : "border-line"}`}>
              {timeOfDay(new Date(2000, 0, 1, h))}
            </button>
          );
        })}
      </div>
    </div>
  );
}

// The next seven days under the Post screen's carousel, each active row a pill on the day it
// is planned for (today when unplanned or past), to drag onto another day; and what is being
// dragged, under the pointer.
import type { PointerEvent as ReactPointerEvent, ReactNode } from "react";
import { activeRows, stripDay } from "./postScreen";
import { dayName, RowThumb } from "./RowThumb";
import type { Dragging } from "./usePlannerDrag";
import type { ShownRow } from "./usePostRows";

export interface WeekStripProps {
  rows: ShownRow[];
  selected: number;
  now: Date;
  drag: Dragging | null;
  onSelect: (index: number) => void;
  press: (row: ShownRow) => (e: ReactPointerEvent) => void;
  clicked: (run: () => void) => () => void;
  summary: ReactNode;
}

export function WeekStrip({ rows, selected, now, drag, onSelect, press, clicked, summary }: WeekStripProps) {
  // Each active row on its day, and where it stands in the list, worked out once a draw.
  const at = new Map(rows.map((r, i) => [r, i]));
  const days: ShownRow[][] = Array.from({ length: 7 }, () => []);
  for (const r of activeRows(rows)) days[stripDay(r, now.getTime())]?.push(r);
  return (
    <>
      <div className="flex items-stretch gap-4">
        <ol data-testid="week-strip" className="grid flex-1 grid-cols-7 gap-1">
          {Array.from({ length: 7 }, (_, day) => (
            <li key={day} data-day={day} className={`flex min-h-[5rem] flex-col gap-1 rounded-lg border p-1 ${drag?.started && drag.day === day ? "border-accent" : "border-line"}`}>
              <span className="text-xs font-semibold">{dayName(day, now)}</span>
              {days[day].map((r) => (
                  <button
                    key={r.row}
                    type="button"
                    data-pill={r.row}
                    title={`${r.isCut ? "Highlight" : "Clip"}: ${r.name}. Drag to another day.`}
                    onClick={clicked(() => onSelect(at.get(r) ?? -1))}
                    onPointerDown={press(r)}
                    className={`h-8 w-full touch-none overflow-hidden rounded-md ${rows[selected] === r ? "ring-2 ring-accent" : ""}`}
                  >
                    <RowThumb row={r} />
                  </button>
                ))}
            </li>
          ))}
        </ol>
        {summary}
      </div>
      {drag?.started && (
        <div className="pointer-events-none fixed z-50 flex flex-col items-center gap-1" style={{ left: drag.x - 32, top: drag.y - 24 }}>
          <span className="block h-12 w-16 overflow-hidden rounded-md shadow-lg">
            <RowThumb row={drag.row} />
          </span>
          <span className="rounded-full bg-ink px-2 text-xs text-ground">{drag.day !== null ? dayName(drag.day, now) : "To a day"}</span>
        </div>
      )}
    </>
  );
}

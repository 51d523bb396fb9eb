// The composer's When tab: now, or a planned time on the calendar, and one a day for the others.
import { useState } from "react";
import { Calendar } from "./Calendar";
import { tomorrowAtNine, validTime } from "./composer";
import type { PostComposerProps } from "./composerProps";

export function WhenTab({ post, change, others, onOneADay, now }: PostComposerProps & { now: Date }) {
  const [oneADay, setOneADay] = useState(false);
  const planned = validTime(post.when) !== null;
  const choice = (on: boolean, label: string, note: string, run: () => void) => (
    <button type="button" role="radio" aria-checked={on} onClick={run} className={`flex flex-col rounded-xl border p-3 text-left ${on ? "border-accent" : "border-line"}`}>
      <span className="font-semibold">{label}</span>
      <span className="text-xs opacity-70">{note}</span>
    </button>
  );
  return (
    <div className="flex flex-col gap-3">
      <div role="radiogroup" aria-label="When" className="grid grid-cols-2 gap-2">
        {choice(!planned, "Post now", "It goes out as soon as you press Post.", () => change((p) => ({ ...p, when: null })))}
        {choice(planned, "Plan a time", "Tovu shows it as due then. Posting still takes your press.", () => {
          if (!planned) change((p) => ({ ...p, when: tomorrowAtNine(now) }));
        })}
      </div>
      {planned && (
        <>
          <Calendar value={post.when!} now={now} onChange={(when) => change((p) => ({ ...p, when }))} />
          {others > 0 && (
            <label className="flex items-center gap-2 text-sm">
              <input
                type="checkbox"
                role="switch"
                checked={oneADay}
                onChange={(e) => {
                  setOneADay(e.target.checked);
                  if (e.target.checked) onOneADay(post.when!);
                }}
              />
              One a day after that, for the others
            </label>
          )}
        </>
      )}
    </div>
  );
}

// The sheet in which the user confirms where a picked person or animal can be seen, and
// its host, which opens it for the target the picker's Check button asked for.
import { useEffect, useRef, useState } from "react";
import type { Target, TargetMatch } from "../../commands/people";
import { timecode } from "../../core/format";
import { useShortcuts } from "../../core/hooks";
import { motionMs } from "../../core/motion";
import { BUSY_TITLE } from "../startHolds";
import { EVERYONE, LOOK_WAITS, instruction, lookCount, matchLabel, matchRounds, onScreenText, subtitle, ticked } from "./people";
import { Picture } from "./PeoplePicker";
import { useFindThem } from "./useFindThem";

const CLOSING_MS = 220;

/** Opens the sheet for the asked target while it is among the picked ones; an ask for another is let go. */
/** `held` says whether a look for more must wait, as every start of a look for a person picked does. */
export function FindThemSheetHost({ targets, asked, held, onChanged, onClosed }: { targets: Target[]; asked: number | null; held: boolean; onChanged: () => void; onClosed: () => void }) {
  const target = asked === null ? null : targets.find((t) => t.id === asked) ?? null;
  useEffect(() => {
    if (asked !== null && !target) onClosed();
  }, [asked, target, onClosed]);
  if (!target) return null;
  return <FindThemSheet key={target.id} target={target} held={held} onChanged={onChanged} onClosed={onClosed} />;
}

/** The matches, a row of ticks for each round of looking. */
function MatchRounds({ list, target, onToggle }: { list: TargetMatch[]; target: Target; onToggle: (match: TargetMatch) => void }) {
  return (
    <>
      {matchRounds(list).map(({ round, matches: inRound }) => (
        <div key={round} data-round={round} className="grid grid-cols-3 gap-2">
          {inRound.map((m) => (
            <button
              key={m.id}
              type="button"
              role="checkbox"
              aria-checked={ticked(m.verdict)}
              aria-label={matchLabel(m)}
              onClick={() => onToggle(m)}
              className={`relative flex flex-col items-center gap-1 rounded-lg border p-1 ${ticked(m.verdict) ? "border-accent" : "border-line opacity-60"}`}
            >
              <Picture thumb={m.thumb} cls={target.class} className="h-20 w-full" />
              <span className="font-mono text-xs">{timecode(m.tS)}</span>
              {ticked(m.verdict) && (
                <span aria-hidden="true" className="absolute right-1 top-1 flex h-5 w-5 items-center justify-center rounded-full bg-accent text-xs text-white">
                  ✓
                </span>
              )}
            </button>
          ))}
        </div>
      ))}
    </>
  );
}

export function FindThemSheet({ target, held, onChanged, onClosed }: { target: Target; held: boolean; onChanged: () => void; onClosed: () => void }) {
  const { matches, looking, everyone, error, lookForMore, toggle, waiting } = useFindThem(target, onChanged, held);
  const [closing, setClosing] = useState(false);
  const pressedOnBackdrop = useRef(false);
  const close = () => {
    if (closing) return;
    setClosing(true);
    setTimeout(onClosed, motionMs(CLOSING_MS));
  };
  useShortcuts("Find", [{ key: "escape", does: "closes the find sheet", whileTyping: true, run: close }], true);

  const list = matches ?? [];
  const count = lookCount(list);
  return (
    <div
      data-sheet="find-them"
      className={`fixed inset-0 z-40 flex justify-end bg-black/30 transition-opacity duration-200 ${closing ? "opacity-0" : "opacity-100"}`}
      onPointerDown={(e) => (pressedOnBackdrop.current = e.target === e.currentTarget)}
      onPointerUp={(e) => {
        if (pressedOnBackdrop.current && e.target === e.currentTarget) close();
        pressedOnBackdrop.current = false;
      }}
    >
      <div
        role="dialog"
        aria-modal="true"
        aria-label="Find the person or animal you picked"
        className={`flex h-full w-[26rem] flex-col gap-4 overflow-y-auto border-l border-line bg-ground p-6 shadow-xl transition-transform duration-200 ${closing ? "translate-x-8" : ""}`}
      >
        <h2 className="font-display text-3xl uppercase">Find them</h2>
        <div className="flex items-center gap-3">
          <Picture thumb={target.thumb} cls={target.class} />
          <div className="flex flex-col">
            <span className="text-sm font-semibold">{subtitle(target)}</span>
            <span className="font-mono text-xs opacity-70">{onScreenText(target.onScreenS)}</span>
          </div>
        </div>
        <p className="text-sm">{instruction(target.class)}</p>
        {matches === null && <p className="text-sm opacity-70">Opening…</p>}
        {matches !== null && looking && list.length === 0 && <p className="text-sm opacity-70">Looking…</p>}
        {waiting && <p className="text-sm opacity-70">{LOOK_WAITS}</p>}
        <MatchRounds list={list} target={target} onToggle={(m) => void toggle(m)} />
        {everyone && <p className="text-sm">{EVERYONE}</p>}
        {error && (
          <p role="alert" className="text-sm text-red-700">
            {error}
          </p>
        )}
        <div className="mt-auto flex gap-3">
          <button type="button" onClick={close} className="rounded-full bg-accent px-5 py-2 font-semibold text-white">
            Done
          </button>
          {!everyone && matches !== null && (
            <button type="button" disabled={looking || held} title={held && !looking ? BUSY_TITLE : undefined} onClick={() => void lookForMore(list)} className="rounded-full border border-line px-5 py-2 disabled:opacity-50">
              {looking ? "Looking" : `Show ${count} more`}
            </button>
          )}
        </div>
      </div>
    </div>
  );
}

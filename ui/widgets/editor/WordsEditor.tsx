// The transcript around a clip: cut words, fillers and long pauses out of it, or move its
// start and end to a word. It only reports changes.
import { Fragment, useEffect, useRef, useState } from "react";
import { isCut, toggleCut, type Range } from "../timing";
import { cutAll, cutSummary, isFiller, paragraphs, paragraphTime, pauseAfter, pressWord, type Pause, type PressMode, type TimedWord } from "./words";

export interface WordsEditorProps {
  words: TimedWord[];
  startS: number;
  endS: number;
  lo: number;
  hi: number;
  editable: boolean;
  onEdges: (edge: { startS?: number; endS?: number }) => void;
  onSeek: (s: number) => void;
  cuts: Range[];
  pauses: Pause[];
  /** A change of the cuts, worked out on the cuts as stored when it is saved. */
  onCuts: (change: (cuts: Range[]) => Range[]) => void;
}

export function WordsEditor(p: WordsEditorProps) {
  const [mode, setMode] = useState<PressMode>("cut");
  const list = useRef<HTMLDivElement>(null);
  const firstInside = useRef<HTMLDivElement>(null);
  useEffect(() => {
    if (list.current && firstInside.current) list.current.scrollTop = Math.max(0, firstInside.current.offsetTop - list.current.offsetTop - 40);
  }, []);
  if (!p.words.length) return <p className="text-sm opacity-70">No words in this clip yet</p>;

  const summary = cutSummary(p.words, p.pauses, p.startS, p.endS, p.cuts);
  const groups = paragraphs(p.words, p.startS, p.endS);
  const firstIn = groups.findIndex((g) => g.inside);
  const lastIn = groups.length - 1 - [...groups].reverse().findIndex((g) => g.inside);
  const clip = { startS: p.startS, endS: p.endS, lo: p.lo, hi: p.hi };
  const pausesAfter = new Map<TimedWord, Pause[]>();
  for (const pause of p.pauses) {
    const i = pauseAfter(p.words, pause);
    if (i !== null) pausesAfter.set(p.words[i], [...(pausesAfter.get(p.words[i]) ?? []), pause]);
  }

  const word = (w: TimedWord) => {
    const inside = w.endS > p.startS && w.startS < p.endS;
    const cut = isCut(w.startS, w.endS, p.cuts);
    const cutting = mode === "cut" && inside;
    const reachable = w.startS >= p.lo - 0.05 && w.endS <= p.hi + 0.05;
    const early = w.startS < (p.startS + p.endS) / 2;
    const title = cutting ? (cut ? "Put this word back" : "Cut this word") : early ? "Start the clip here" : "End the clip here";
    return (
      <button
        type="button"
        title={title}
        aria-pressed={cutting ? cut : undefined}
        disabled={!p.editable || (!cutting && !reachable)}
        onClick={() => {
          const press = pressWord(w, mode, clip, p.cuts);
          if (press.kind === "cut") p.onCuts((cuts) => toggleCut(cuts, [w.startS, w.endS]));
          else if (press.kind === "edge") {
            p.onEdges(press.startS !== undefined ? { startS: press.startS } : { endS: press.endS });
            p.onSeek(press.show);
          }
        }}
        className={`rounded px-0.5 ${cut ? "line-through opacity-40" : ""} ${inside ? "" : "opacity-50"} ${isFiller(w.text) && !cut ? "bg-purple-300/40" : ""}`}
      >
        {w.text}
      </button>
    );
  };

  return (
    <div data-widget="words-editor" className="flex min-h-0 flex-col gap-3">
      <div role="radiogroup" aria-label="Pressing a word" className="flex gap-2 text-sm">
        {(
          [
            ["cut", "Cut a word"],
            ["edge", "Start or end there"],
          ] as const
        ).map(([value, label]) => (
          <button key={value} type="button" role="radio" aria-checked={mode === value} onClick={() => setMode(value)} className={`rounded-full border px-3 py-0.5 ${mode === value ? "border-accent text-accent" : "border-line"}`}>
            {label}
          </button>
        ))}
      </div>
      <p className="text-xs opacity-70">{mode === "cut" ? "Press a word to cut it from the clip; again to put it back." : "Press a word to start or end the clip there."}</p>
      {summary && (
        <p data-testid="cut-summary" className="flex items-center gap-2 text-sm">
          {summary.line}
          <button
            type="button"
            disabled={!p.editable}
            onClick={() => {
              const all = summary.action === "Cut them";
              p.onCuts((cuts) => (all ? cutAll(p.words, p.pauses, p.startS, p.endS, cuts) : []));
            }}
            className="rounded-full border border-line px-3 py-0.5"
          >
            {summary.action}
          </button>
        </p>
      )}
      <div ref={list} className="min-h-0 flex-1 overflow-y-auto pr-2 leading-7">
        {groups.map((g, gi) => (
          <Fragment key={gi}>
            {gi === firstIn && <p className="font-mono text-xs text-accent">Clip starts</p>}
            <div ref={gi === firstIn ? firstInside : undefined} className={`mb-2 ${g.inside ? "" : "opacity-70"}`}>
              <span className="mr-2 font-mono text-xs opacity-60">{paragraphTime(g.at)}</span>
              {g.words.map((w, wi) => (
                <Fragment key={wi}>
                  {word(w)}{" "}
                  {(pausesAfter.get(w) ?? []).map((pause, pi) => {
                    const cut = isCut(pause.startS, pause.endS, p.cuts);
                    const length = (pause.endS - pause.startS).toFixed(1);
                    return (
                      <button
                        key={pi}
                        type="button"
                        aria-label={`${length} second pause`}
                        title={mode === "cut" ? (cut ? "Put this pause back" : "Cut this pause") : undefined}
                        disabled={!p.editable || mode !== "cut"}
                        onClick={() => p.onCuts((cuts) => toggle(cuts, pause))}
                        className={`mx-0.5 rounded px-1 font-mono text-xs ${cut ? "line-through opacity-40" : "bg-line"}`}
                      >
                        {length}s
                      </button>
                    );
                  })}
                </Fragment>
              ))}
            </div>
            {gi === lastIn && <p className="font-mono text-xs text-accent">Clip ends</p>}
          </Fragment>
        ))}
      </div>
    </div>
  );
}

const toggle = (cuts: Range[], pause: Pause) => toggleCut(cuts, [pause.startS, pause.endS]);

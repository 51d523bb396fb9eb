// What a person waits in front of while the engine works: the full-page progress panel
// with the whole-video strip, the pages and lines of a clip find or save, and the
// highlight's making panel with its error panel.
import { useEffect, useMemo, useRef, useState } from "react";
import type { Moment, ProgressEvent } from "../../core/events";
import { assetUrl } from "../../core/files";
import { timecode } from "../../core/format";
import type { ClipJob } from "../../stores/clipJobs";
import { remainingWords, stepsOf } from "../../stores/progressModel";
import {
  capitalised, findChips, findNote, findOverall, findStep, findStripNote, FIND_STEPS, ghostWidth, meterBars, momentLabel,
  nextMark, percentOf, remainingFromMark, savingTitle, smoothStep, stripBars, type Peaks, type RateMark, type StepChip,
} from "./progress";

export interface Span {
  startS: number;
  endS: number;
}

export interface StripInputs {
  durationS: number;
  peaks?: Peaks | null;
  moments?: Span[];
  hints?: Span[];
  note?: string;
  making?: boolean;
}

const pct = (v: number) => `${Math.max(0, Math.min(100, v * 100))}%`;

export function WholeVideoStrip({ durationS, peaks, moments = [], hints = [], note = "Tovu is watching", making = false, at }: StripInputs & { at: number }) {
  const bars = useMemo(() => stripBars(peaks), [peaks]);
  const length = durationS > 0 ? durationS : 1;
  const width = (s: Span) => `max(0.9%, ${pct((s.endS - s.startS) / length)})`;
  return (
    <div data-widget="whole-video-strip" className="w-full">
      <div className="mb-1 flex justify-between font-mono text-xs opacity-70">
        <span>The whole video</span>
        <span data-testid="strip-note">{note}</span>
      </div>
      <div className="relative h-16 w-full overflow-hidden rounded-lg bg-line">
        <div className="absolute inset-0 flex items-end gap-px px-px">
          {bars.map((h, i) => (
            <span key={i} className="flex-1 rounded-t-sm bg-ink opacity-25" style={{ height: pct(h) }} />
          ))}
        </div>
        {moments.length === 0 &&
          hints.map((h, i) => (
            <span key={`h${i}`} data-hint className="absolute inset-y-0 bg-accent opacity-20" style={{ left: pct(h.startS / length), width: width(h) }} />
          ))}
        {moments
          .filter((m) => making || m.startS / length <= at)
          .map((m, i) => (
            <span key={`m${i}`} data-moment className="absolute inset-y-0 overflow-hidden" style={{ left: pct(m.startS / length), width: width(m) }}>
              <span className="absolute inset-0 bg-accent opacity-30" />
              {making && (
                <span className="relative block h-full bg-accent opacity-70" style={{ width: pct(Math.min(1, Math.max(0, (at * length - m.startS) / Math.max(0.001, m.endS - m.startS)))) }} />
              )}
            </span>
          ))}
        {!making && <span data-playhead className="absolute inset-y-0 w-0.5 bg-accent" style={{ left: pct(at) }} />}
      </div>
    </div>
  );
}

/** The shown fraction, moving smoothly towards the given one every 100 ms. */
function useSmoothed(fraction: number | null, ceiling: number | null): number {
  const [shown, setShown] = useState(fraction ?? 0);
  const latest = useRef({ fraction, ceiling });
  latest.current = { fraction, ceiling };
  useEffect(() => {
    const timer = setInterval(() => setShown((s) => smoothStep(s, latest.current.fraction, latest.current.ceiling)), 100);
    return () => clearInterval(timer);
  }, []);
  return shown;
}

function Chips({ steps }: { steps: StepChip[] }) {
  return (
    <ol className="flex flex-wrap gap-2" aria-label="Steps">
      {steps.map((s) => (
        <li
          key={s.label}
          data-state={s.state}
          className={`rounded-full border px-3 py-1 text-sm ${
            s.state === "live" ? "animate-pulse border-accent text-accent" : s.state === "done" ? "border-line line-through opacity-70" : "border-line opacity-50"
          }`}
        >
          {s.label}
        </li>
      ))}
    </ol>
  );
}

export interface WorkProgressProps {
  fraction: number | null;
  steps: StepChip[];
  note?: string | null;
  onShow?: () => void;
  onCancel?: () => void;
  ceiling?: number | null;
  showLabel?: string;
  found?: string[];
  strip: StripInputs;
}

export function WorkProgressPanel({ fraction, steps, note, onShow, onCancel, ceiling = null, showLabel = "Show moments as they arrive", found = [], strip }: WorkProgressProps) {
  const shown = useSmoothed(fraction, ceiling);
  const percent = fraction === null ? 0 : percentOf(shown);
  return (
    <section data-widget="work-progress" className="mx-auto flex max-w-4xl flex-col gap-6 p-8">
      <Chips steps={steps} />
      <div className="flex items-end gap-6">
        <span data-testid="progress-percent" className="font-display text-7xl">{percent}%</span>
        <span className="sr-only" aria-live="polite">{fraction === null ? "Starting" : `${percent}% done`}</span>
        <div className="flex-1 pb-3 text-sm">
          {found.length ? (
            <ul data-testid="progress-found">{found.map((f, i) => <li key={i}>{f}</li>)}</ul>
          ) : (
            note && <p data-testid="progress-note">{note}</p>
          )}
        </div>
        {onCancel && (
          <button type="button" onClick={onCancel} className="rounded-full border border-line px-4 py-2">
            Stop
          </button>
        )}
        {onShow && (
          <button type="button" onClick={onShow} className="rounded-full bg-accent px-4 py-2 text-white">
            {showLabel}
          </button>
        )}
      </div>
      <WholeVideoStrip {...strip} at={fraction === null ? 0 : shown} />
    </section>
  );
}

const REVEAL_MS = 150;

/** How many found clips are shown: the first at once, each next 150 ms later. */
function useReveal(count: number): number {
  const [revealed, setRevealed] = useState(Math.min(1, count));
  useEffect(() => {
    if (revealed >= count) return;
    if (revealed === 0) {
      setRevealed(1);
      return;
    }
    const timer = setTimeout(() => setRevealed((r) => Math.min(count, r + 1)), REVEAL_MS);
    return () => clearTimeout(timer);
  }, [revealed, count]);
  return Math.min(revealed, count);
}

export function FindProgressPage({ job, strip, onShow, onCancel }: { job: ClipJob; strip: { durationS: number; peaks?: Peaks | null; moments?: Span[] }; onShow?: () => void; onCancel?: () => void }) {
  const found = job.found ?? [];
  const revealed = useReveal(found.length);
  const shownFound = found.slice(0, revealed);
  const step = findStep(job);
  const ceiling = step === null ? null : FIND_STEPS[step].to;
  return (
    <WorkProgressPanel
      fraction={findOverall(job)}
      steps={findChips(job, true)}
      note={findNote(job)}
      ceiling={ceiling}
      onShow={onShow}
      onCancel={onCancel}
      found={shownFound.map((m) => momentLabel(m, timecode))}
      strip={{
        durationS: strip.durationS,
        peaks: strip.peaks,
        moments: [...(strip.moments ?? []), ...shownFound],
        hints: step === 2 ? job.maybe ?? [] : [],
        note: findStripNote(job, found.length, revealed, job.maybe),
      }}
    />
  );
}

function useNow(ms = 1000): number {
  const [now, setNow] = useState(Date.now());
  useEffect(() => {
    const timer = setInterval(() => setNow(Date.now()), ms);
    return () => clearInterval(timer);
  }, [ms]);
  return now;
}

export function BarMeter({ overall }: { overall: number | null }) {
  return (
    <div data-widget="bar-meter" className="flex h-6 items-end gap-px">
      {meterBars(overall).map((b, i) => (
        <span key={i} className={`w-1 rounded-sm ${b === "head" ? "h-6 bg-accent" : b === "on" ? "h-3 bg-accent/70" : "h-1.5 bg-line"}`} />
      ))}
    </div>
  );
}

function StepWords({ steps }: { steps: StepChip[] }) {
  return (
    <p className="text-sm">
      {steps.map((s, i) => (
        <span key={s.label}>
          {i > 0 && " · "}
          <span className={s.state === "live" ? "" : s.state === "done" ? "line-through opacity-60" : "opacity-40"}>{s.label}</span>
        </span>
      ))}
    </p>
  );
}

export function FindProgressLine({ job, shapeAspect, windowWidth, ghosts }: { job: ClipJob; shapeAspect: number; windowWidth: number; ghosts: boolean }) {
  const now = useNow();
  const mark = useRef<RateMark | null>(null);
  const analysing = job.stage === "analyse" && typeof job.fraction === "number";
  if (analysing) mark.current = nextMark(mark.current, job.fraction as number, now);
  const remaining = analysing ? remainingWords(remainingFromMark(mark.current, job.fraction as number, now)) : null;
  const step = findStep(job);
  const title = step === null ? "Starting" : step === 2 ? "Choosing" : FIND_STEPS[step].name;
  const tile = ghostWidth(shapeAspect, windowWidth);
  return (
    <div data-widget="find-line" className="flex flex-col gap-2">
      <div className="flex items-center gap-4">
        <strong>{title}</strong>
        <BarMeter overall={findOverall(job)} />
        {step !== null && <StepWords steps={findChips(job, false)} />}
      </div>
      <p className="font-mono text-xs">
        {timecode((now - job.startedAt) / 1000)} so far.
        {analysing && ` ${Math.round((job.fraction as number) * 100)}% watched${remaining ? ` · ${remaining}` : ""}`}
      </p>
      {ghosts && (
        <div className="flex flex-wrap gap-3">
          {Array.from({ length: 8 }, (_v, i) => (
            <span key={i} className="animate-pulse rounded-lg bg-line/60" style={{ width: tile, aspectRatio: String(shapeAspect) }} />
          ))}
        </div>
      )}
    </div>
  );
}

export function SavingLine({ job, onCancel }: { job: ClipJob; onCancel: () => void }) {
  const now = useNow();
  return (
    <div data-widget="saving-line" className="flex items-center gap-3 text-sm">
      <strong>{savingTitle(job.ranks.length, job.message)}</strong>
      <span className="font-mono text-xs">{timecode((now - job.startedAt) / 1000)}</span>
      <button type="button" onClick={onCancel} className="rounded-full border border-line px-3 py-1">
        Cancel
      </button>
      {job.ranks.length > 1 && (
        <span className="h-0.5 w-32 bg-line">
          <span className="block h-full bg-accent" style={{ width: `${Math.round((job.fraction ?? 0) * 100)}%` }} />
        </span>
      )}
    </div>
  );
}

export function RunErrorPanel({ error, log, onBack, onReset }: { error: string; log: string[]; onBack: () => void; onReset: () => void }) {
  return (
    <section data-widget="run-error" className="mx-auto flex max-w-3xl flex-col gap-4 p-8">
      <h2 className="font-display text-4xl uppercase">That did not work</h2>
      <p className="select-text whitespace-pre-wrap">{error}</p>
      <div className="flex gap-3">
        <button type="button" onClick={onBack} className="rounded-full border border-line px-4 py-2">
          Back to the moments
        </button>
        <button type="button" onClick={onReset} className="rounded-full bg-accent px-4 py-2 text-white">
          Try again
        </button>
      </div>
      {log.length > 0 && (
        <details>
          <summary>Technical details</summary>
          <pre className="select-text whitespace-pre-wrap font-mono text-xs">{log.join("\n")}</pre>
        </details>
      )}
    </section>
  );
}

export interface MakingProps {
  progress: ProgressEvent | null;
  firstStep: number | null;
  error: string | null;
  log: string[];
  elapsedS: number;
  sinceProgressS: number;
  running: boolean;
  draft: string | null;
  draftAt: number | null;
  onCancel: () => void;
  onBack: () => void;
  onReset: () => void;
}

export function MakingHighlightPanel(p: MakingProps) {
  if (p.error) return <RunErrorPanel error={p.error} log={p.log} onBack={p.onBack} onReset={p.onReset} />;
  const view = stepsOf(p.progress, p.elapsedS, p.firstStep ?? 0);
  const live = view.steps.find((s) => s.state === "live");
  const remaining = remainingWords(view.remainingS);
  const chips: StepChip[] = view.steps.map((s) => ({ label: s.name, state: s.state }));
  return (
    <section data-widget="making-highlight" className="mx-auto flex max-w-3xl flex-col gap-4 p-8">
      <h2 className="font-display text-4xl uppercase">Making the highlight</h2>
      <p>
        {live ? live.name : "Starting"}
        {remaining && ` · ${remaining}`}
      </p>
      {p.running && (
        <button type="button" onClick={p.onCancel} className="self-start rounded-full border border-line px-4 py-2">
          Cancel
        </button>
      )}
      {p.draft ? (
        <figure>
          <video src={`${assetUrl(p.draft, p.draftAt ?? undefined) ?? ""}#t=0.001`} controls playsInline className="w-full rounded-lg" />
          <figcaption>Draft</figcaption>
        </figure>
      ) : (
        <>
          <BarMeter overall={view.overall} />
          <p className="font-mono">{Math.round(view.overall * 100)}%</p>
          <StepWords steps={chips} />
        </>
      )}
      {p.running && p.sinceProgressS >= 60 && <p>Nothing new for {timecode(p.sinceProgressS)} — normal on a long file.</p>}
    </section>
  );
}

export { capitalised };
export type { Moment };

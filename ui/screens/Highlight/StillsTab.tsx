// The Stills tab: the run's stills, each kept, dropped or swapped for the next best frame.
import { useState } from "react";
import * as cutCommands from "../../commands/cuts";
import { failureKind } from "../../commands/call";
import * as runCommands from "../../commands/run";
import { assetUrl } from "../../core/files";
import { errorText } from "../../core/format";
import { useShortcuts, useStore } from "../../core/hooks";
import { useAppStores } from "../../stores/appStores";
import { placeIn } from "../../stores/videoPages";
import type { Binding } from "../../core/shortcuts";
import { outcomeError } from "../../stores/runController";
import type { Peaks } from "../../widgets/progress/progress";
import { WholeVideoTimeline } from "../../widgets/review/WholeVideoTimeline";
import { useRefusalGoes } from "../startHolds";
import { BUSY_TITLE, stillKept, stillLine, STILLS_NOTE, stillsHeading, stillTitle, type ResultsView } from "./highlightEditor";

export interface StillsTabProps {
  results: ResultsView;
  lengthS: number;
  peaks: Peaks | null;
  /** A change of the run's stills, through its line; the results are read again after it. */
  change: (work: () => Promise<unknown>) => Promise<unknown>;
  /** A failure of the last reading of the results, shown until a reading succeeds or it is dismissed. */
  loadError: string | null;
  dismissLoadError: () => void;
  onMade: () => void;
  fileHash: string;
  /** Not while the highlight is being made again, nor while a run of this video runs. */
  canEdit: boolean;
  /** A swap is held as the highlight's Make is: while the engine runs a job that won't give way. */
  busy: boolean;
  /** The failure line, shared with the Highlight tab. */
  error: string | null;
  setError: (text: string | null) => void;
  /** Says a failure here, or on return when the user has left the editor by then. */
  sayFailure: (failure: unknown) => void;
}

export function StillsTab({ results, lengthS, peaks, change, loadError, dismissLoadError, onMade, fileHash, canEdit, busy, error, setError, sayFailure }: StillsTabProps) {
  const stills = results.stills;
  const { pages } = useAppStores();
  const [refused, setRefused] = useState<string | null>(null);
  // The still the user is on and a swap on its way are the video's: a look at the other tab and
  // back finds them as they were.
  const page = useStore(pages)[fileHash];
  const swapping = page?.swapping === true;
  const keys = stills.map((s) => String(s.id));
  const index = placeIn(page?.stillAt ?? { key: null, at: 0 }, keys);
  const setAt = (at: number) => pages.change(fileHash, { stillAt: { key: keys[at] ?? null, at } });
  const still = stills[index];

  const act = async (work: () => Promise<unknown>) => {
    setError(null);
    try {
      await change(work);
    } catch (failure) {
      sayFailure(failure);
    }
  };

  const drop = () => {
    if (!still || !canEdit) return;
    if (stillKept(still)) {
      void act(() => cutCommands.removeStill(still.id));
      setAt(Math.min(stills.length - 1, index + 1));
    } else void act(() => cutCommands.restoreStill(still.id));
  };
  const keep = () => still && canEdit && void act(() => cutCommands.restoreStill(still.id));
  const swap = async () => {
    if (!still || swapping || !canEdit || busy) return;
    pages.change(fileHash, { swapping: true });
    setRefused(null);
    await act(async () => {
      try {
        const outcome = await runCommands.restill(still.id);
        const problem = outcome.detail === "yielded" ? null : outcomeError(outcome);
        if (problem) throw new Error(problem);
      } catch (failure) {
        if (failureKind(failure) === "busy") setRefused(errorText(failure));
        throw failure;
      }
    });
    pages.change(fileHash, { swapping: false });
  };
  // A swap refused by a job that began as it was pressed: its line goes with that job.
  useRefusalGoes(refused !== null && error === refused, busy, () => {
    setRefused(null);
    setError(null);
  });

  const step = (by: 1 | -1) => setAt(Math.min(Math.max(0, index + by), Math.max(0, stills.length - 1)));
  const bindings: Binding[] = [
    { key: "arrowright", does: "go to the next still", run: () => step(1) },
    { key: "arrowleft", does: "go to the still before", run: () => step(-1) },
    { key: "k", does: "keep the still", run: keep },
    { key: "x", does: "drop the still", run: drop },
  ];
  useShortcuts("Keep the highlight", bindings);

  return (
    <section data-screen="stills" className="flex min-h-[calc(100vh-9rem)] flex-col gap-3 py-4">
      <h1 data-testid="stills-heading" className="px-10 font-display text-4xl">
        {stillsHeading(stills)}
      </h1>
      {(error ?? loadError) && (
        <p role="alert" className="flex items-center gap-3 px-10 text-sm text-red-500">
          {error ?? loadError}
          <button
            type="button"
            onClick={() => {
              setError(null);
              dismissLoadError();
            }}
            className="rounded-full border border-line px-3 py-0.5"
          >
            Dismiss
          </button>
        </p>
      )}
      {still && (
        <div className="flex min-h-0 flex-1 flex-col items-center gap-3 px-10">
          <div className="relative flex h-[46vh] max-w-full items-center justify-center">
            <img src={assetUrl(still.path)} alt={stillTitle(still, index)} className={`h-full max-w-full rounded-xl object-contain ${stillKept(still) ? "" : "opacity-40"}`} />
            <span data-testid="still-mark" className={`absolute right-3 top-3 flex h-8 w-8 items-center justify-center rounded-full text-lg font-bold ${stillKept(still) ? "bg-fern text-white" : "bg-black/70 text-white"}`}>
              {stillKept(still) ? "✓" : "×"}
            </span>
          </div>
          <p data-testid="still-line" className="font-mono text-xs opacity-70">
            {stillLine(still, index, stills.length)}
          </p>
          <div className="flex gap-2">
            <button type="button" aria-pressed={stillKept(still)} disabled={!canEdit} onClick={keep} className={`rounded-full border border-line px-4 py-1 ${stillKept(still) ? "bg-accent text-ground" : ""}`}>
              Keep
            </button>
            <button type="button" aria-pressed={!stillKept(still)} disabled={!canEdit} onClick={drop} className={`rounded-full border border-line px-4 py-1 ${stillKept(still) ? "" : "bg-ink text-ground"}`}>
              Drop
            </button>
            <button type="button" disabled={swapping || !canEdit || busy} title={busy && !swapping ? BUSY_TITLE : undefined} onClick={() => void swap()} className="rounded-full border border-line px-4 py-1 disabled:opacity-40">
              {swapping ? "Swapping…" : "Swap"}
            </button>
          </div>
          <p className="text-sm opacity-70">{STILLS_NOTE}</p>
          <div className="flex max-w-full gap-2 overflow-x-auto pb-1">
            {stills.map((s, i) => (
              <button
                key={s.id}
                type="button"
                title={stillTitle(s, i)}
                aria-pressed={i === index}
                onClick={() => setAt(i)}
                className={`h-16 shrink-0 overflow-hidden rounded ${i === index ? "ring-2 ring-ink" : ""} ${s.added ? "outline outline-2 outline-accent" : ""} ${stillKept(s) ? "" : "opacity-40"}`}
              >
                <img src={assetUrl(s.path)} alt="" className="h-full" />
              </button>
            ))}
          </div>
        </div>
      )}
      <div className="px-10 pb-2">
        <WholeVideoTimeline
          lengthS={lengthS}
          peaks={peaks}
          note="Each mark is a still"
          blocks={stills.map((s, i) => ({
            key: String(s.id),
            start: s.timeS,
            end: s.timeS,
            decision: stillKept(s) ? "kept" : "dropped",
            title: stillTitle(s, i),
            select: () => setAt(i),
          }))}
          chosen={stills[index] ? String(stills[index].id) : null}
          make={{ label: "See Made →", sub: `${stills.length} stills`, title: null, disabled: false, run: onMade }}
        />
      </div>
    </section>
  );
}

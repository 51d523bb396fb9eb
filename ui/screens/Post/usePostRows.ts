// What the Post screen lists for one video: its made highlights and its kept clips, each with
// its posting plan (through the clips store and the highlight plans) and its automatic
// caption; read again as runs and clip jobs make more.
import { useCallback, useEffect, useMemo, useRef, useState } from "react";
import * as libraryCommands from "../../commands/library";
import { CUT_NAMES } from "../../commands/stored";
import { errorText } from "../../core/format";
import { useStore } from "../../core/hooks";
import type { AppStores } from "../../stores/app";
import type { PlanChange } from "../../stores/postingQueue";
import { autoCaption, readPlan, rowOf } from "../../stores/postRules";
import { useSayFailure } from "../../stores/unsaid";
import { displayName, type FoundClip } from "../../stores/foundClips";
import { highlightName, rowsFor, type MadeCutRow } from "../Made/made";
import { orderRows, type PostRow } from "./postScreen";

export interface ShownRow extends PostRow {
  change: (edit: PlanChange) => void;
  name: string;
  caption: string;
}

const NO_CLIPS: FoundClip[] = [];

export function usePostRows(stores: AppStores, fileHash: string) {
  const run = useStore(stores.run);
  const job = useStore(stores.clipJobs);
  const clipsStore = useMemo(() => stores.clips.of(fileHash), [stores.clips, fileHash]);
  const shown = useStore(clipsStore);
  const { plans: cutPlans } = useStore(stores.highlightPlans);
  const [cuts, setCuts] = useState<MadeCutRow[] | null>(null);
  const [clipsFailed, setClipsFailed] = useState(false);
  const clips: FoundClip[] | null = shown.loaded ? (shown.view?.clips ?? NO_CLIPS) : clipsFailed ? NO_CLIPS : null;
  const [failure, setFailure] = useState<string | null>(null);
  const { tags, targets: defaults } = useStore(stores.posting);
  const { onStoredPlan } = stores.posting;
  const live = useRef(true);
  useEffect(() => {
    live.current = true;
    return () => void (live.current = false);
  }, []);
  const failed = useCallback((e: unknown) => void (live.current && setFailure(errorText(e))), []);
  // A plan change that fails after the user left Post is said here on return.
  const planFailed = useSayFailure(stores.unsaid, `post:${fileHash}`, setFailure);

  // Highlights, again when a run made something new.
  const runMoment = `${run.finished.find((f) => f.fileHash === fileHash)?.id ?? 0}:${run.result ?? ""}`;
  useEffect(() => {
    // Once the highlights' renames on their way are written: a rename moves the files posted.
    stores.lines.after([CUT_NAMES], () => libraryCommands.cuts()).then(
      (all) => live.current && setCuts(rowsFor(all as unknown as MadeCutRow[], fileHash).filter((c) => c.present && !!c.cutPath && c.cutSeconds > 0)),
      (e) => {
        if (live.current) setCuts([]);
        failed(e);
      },
    );
  }, [fileHash, runMoment, failed]);

  // Clips, again whenever the clip job here ends or saves another clip.
  const jobHere = job?.fileHash === fileHash ? job : null;
  const clipsMoment = jobHere ? `${jobHere.running}:${jobHere.savedStartS.length}` : "";
  useEffect(() => {
    clipsStore.load().then(
      () => setClipsFailed(false),
      (e) => {
        if (live.current) setClipsFailed(true);
        failed(e);
      },
    );
  }, [clipsStore, clipsMoment, failed]);

  // A plan change shows at once; the clips store or the highlight plans write it in turn.
  const changeClip = useCallback((clip: FoundClip, edit: PlanChange) => void clipsStore.changePlan(clip, onStoredPlan(edit)).catch(planFailed), [clipsStore, onStoredPlan, planFailed]);
  const changeCut = useCallback((runId: number, edit: PlanChange) => void stores.highlightPlans.change(runId, onStoredPlan(edit)).catch(planFailed), [stores.highlightPlans, onStoredPlan, planFailed]);
  const rows: ShownRow[] = useMemo(() => {
    if (!cuts || !clips) return [];
    const cutRows = cuts.map((c): ShownRow => {
      const name = highlightName(c.name, c.sourceName);
      // Posts carry the cut's own name; "Highlight" is only how the screens show it.
      const title = c.name?.trim() || name;
      return {
        row: rowOf({ kind: "cut", fileHash, runId: c.runId }),
        target: { kind: "cut", fileHash, runId: c.runId },
        clip: { startS: 0, endS: c.cutSeconds, title, madePath: c.cutPath, madeAt: c.cutWrittenMs, kept: true, poster: c.posterPath, cx: 0.5 },
        post: readPlan(cutPlans[c.runId], defaults),
        isCut: true,
        rank: 0,
        change: (edit) => changeCut(c.runId, edit),
        name,
        caption: autoCaption({ title, startS: 0 }, tags),
      };
    });
    const clipRows = clips
      .map((c, i) => ({ c, rank: i + 1 }))
      .filter(({ c }) => c.kept)
      .map(({ c, rank }): ShownRow => ({
        row: rowOf({ kind: "clip", fileHash, startS: c.startS, endS: c.endS }),
        target: { kind: "clip", fileHash, startS: c.startS, endS: c.endS },
        clip: {
          startS: c.startS,
          endS: c.endS,
          title: c.title ?? null,
          madePath: c.saved?.path ?? null,
          madeAt: c.saved?.at ?? null,
          kept: true,
          said: c.said ?? null,
          kind: typeof c.kind === "string" ? c.kind : null,
          poster: c.poster?.path ?? null,
          cx: c.poster?.cx ?? 0.5,
        },
        post: readPlan(c.post, defaults),
        isCut: false,
        rank,
        change: (edit) => changeClip(c, edit),
        name: displayName(c),
        caption: autoCaption({ title: c.title, said: c.said, startS: c.startS }, tags),
      }));
    return orderRows(cutRows, clipRows);
  }, [cuts, clips, cutPlans, fileHash, defaults, tags, changeClip, changeCut]);

  return { rows, loaded: cuts !== null && clips !== null, found: clips?.length ?? 0, failure, tags, jobHere };
}

// Making from Keep: the kept clips, the project's highlights and stills on asking (through the
// make dialog when there is a choice), making ahead while the user decides, and the first
// highlight of a set-up, which starts by itself once clips are found.
import { useEffect, useMemo, useRef, useState } from "react";
import { useStore } from "../../core/hooks";
import * as clipCommands from "../../commands/clips";
import type { SettingsView } from "../../commands/settings";
import type { AppStores } from "../../stores/app";
import type { ClipJob } from "../../stores/clipJobs";
import type { RunControllerState } from "../../stores/runController";
import type { ClipStyle } from "../../stores/clipStyle";
import { clipsKey } from "../../commands/stored";
import { makeCuts, premakeFirst, type ProjectAnswers } from "../../stores/projectAnswers";
import type { FoundClip, FoundClips } from "../../stores/foundClips";
import {
  aheadKey, aheadList, attemptOf, firstHighlightKey, firstHighlightMoments, firstHighlightStarted, hasHighlightsOrStills, highlightsOf,
  highlightsPending, keptMoments, keptToMake, MakeAheadSchedule, markFirstHighlight, waitingSteps, withKept, type DialogChoice,
} from "./making";

const NOTHING_WAITING: string[] = [];

export interface DialogAsk {
  ranks: number[];
  again: boolean;
  /** The clip Make this clip was pressed on: kept first, and counted as kept while that is on its way. */
  keep?: FoundClip;
}

export interface MakingFacts {
  stores: AppStores;
  run: RunControllerState;
  job: ClipJob | null;
  fileHash: string;
  paths: string[];
  answers: ProjectAnswers | null;
  settings: SettingsView | null;
  style: ClipStyle;
  aiOn: boolean;
  videoName: string;
  view: FoundClips | null;
  loaded: boolean;
  /** Not busy with anything else, and there is a video to work on. */
  canWork: boolean;
  /** The video already has an engine run. */
  hasCut: boolean;
  /** Keeps a clip as the Keep button does. */
  keep: (target: FoundClip) => void;
}

export function useKeepMaking(f: MakingFacts) {
  const { stores, fileHash, paths, answers, style, aiOn, videoName, view } = f;
  const { run, job } = f;
  const clips = view?.clips ?? [];
  const [dialog, setDialog] = useState<DialogAsk | null>(null);
  // What the make asked for after the clips, shown on the save's progress page: the video's, so a look at another tab keeps it.
  const waiting = useStore(stores.pages)[fileHash]?.waiting ?? NOTHING_WAITING;
  const highlights = highlightsOf(answers);
  const pending = highlightsPending(answers);
  const stillsAsked = answers?.stills ?? 0;
  const renderOptions = { format: style.format, captions: style.captions };

  // A make goes on with the video it was asked for: the face changes only while that video is open.
  // `keep` is the clip the make was asked for, kept on its way: it counts among the kept ones.
  const make = async (ranks: number[], choice: DialogChoice, keep?: FoundClip) => {
    const moments = keptMoments(withKept(clips, keep));
    setDialog(null);
    if (answers) stores.answers.note(fileHash, { shape: style.format, captions: style.captions });
    stores.pages.change(fileHash, { waiting: waitingSteps(highlights, choice.cuts, choice.stills) });
    if (choice.clips && ranks.length) {
      await stores.clipJobs.startSave(paths, fileHash, ranks, (label) => stores.run.setBusyJob(label), renderOptions);
      const ended = stores.clipJobs.currentJob();
      if (ended?.fileHash !== fileHash || ended.ok !== true) return;
      if (!choice.cuts.length && !choice.stills) {
        stores.places.showFaceOf(fileHash, "results");
        return;
      }
    }
    if (choice.cuts.length || choice.stills) {
      const base = answers ?? stores.answers.fresh(f.settings);
      const asked = { ...base, stills: choice.stills ? base.stills || 12 : 0 };
      stores.places.showFaceOf(fileHash, "results");
      void makeCuts(fileHash, paths, asked, aiOn, stores, videoName, moments || undefined, choice.cuts);
    }
  };

  const makeAll = () => {
    const ranks = keptToMake(clips);
    void make(ranks, { clips: ranks.length > 0, cuts: pending ? highlights.map((h) => h.id) : [], stills: pending && stillsAsked > 0 });
  };

  /**
   * Makes one clip, keeping it first as the Keep button keeps (a keep Undo takes back, also
   * after a Cancel); with highlights or stills to make too, asks what else.
   */
  const saveOne = (target: FoundClip) => {
    const rank = clips.indexOf(target) + 1;
    const keptBefore = clips.some((c) => c.kept === true);
    const keep = target.kept !== true;
    f.keep(target);
    if (!target.saved && keptBefore && hasHighlightsOrStills(answers)) {
      setDialog({ ranks: [rank], again: false, keep: keep ? target : undefined });
      return;
    }
    void make([rank], { clips: true, cuts: [], stills: false });
  };

  /** The make sheet's confirming button: what it asked, the clip it was asked for counted as kept. */
  const confirm = (asked: DialogAsk, choice: DialogChoice) => void make(asked.ranks, choice, asked.keep);

  // Making ahead while the user decides.
  const ahead = aheadList(clips);
  const keptCount = clips.filter((c) => c.kept === true).length;
  const highlightPart = pending && keptCount > 0 && hasHighlightsOrStills(answers);
  const aheadOk = f.canWork && run.preparing === null && !job?.running && dialog === null && (ahead.length > 0 || highlightPart);
  // Keyed on the whole clip style in force: a change of the brand (a caption colour) makes ahead again.
  const inputs = { ranks: ahead, clips, style, highlight: highlightPart, answers, aiOn };
  const latest = useRef({ inputs, paths, videoName });
  latest.current = { inputs, paths, videoName };
  const schedule = useMemo(
    () =>
      new MakeAheadSchedule(async (_key, wanted) => {
        await stores.settings.reread();
        const s = stores.settings.get();
        // Called off while the settings were read (a change, a job, the screen left): nothing starts.
        if ((s && s.makeAhead === false) || !wanted()) return "ok";
        const { inputs: now, paths: from, videoName: name } = latest.current;
        const kit = stores.clipStyle.kitFor(fileHash);
        if (now.ranks.length) {
          const result = attemptOf(await stores.lines.after([clipsKey(fileHash)], () => clipCommands.premakeClips(from, now.ranks, now.style, fileHash, kit)));
          if (result !== "ok" || !wanted()) return result;
        }
        if (now.highlight && now.answers) return attemptOf(await premakeFirst(fileHash, from, now.answers, now.aiOn, name, kit, stores.lines, keptMoments(now.clips)));
        return "ok";
      }),
    [fileHash],
  );
  const key = aheadOk && f.loaded ? aheadKey(inputs) : null;
  useEffect(() => schedule.arm(key), [schedule, key]);
  useEffect(() => () => schedule.cancel(), [schedule]);

  // The first highlight of a set-up starts by itself once clips are found.
  const { hasCut, canWork } = f;
  useEffect(() => {
    if (hasCut || !view || !view.clips.length || !canWork || job?.running || !answers || !pending || !hasHighlightsOrStills(answers)) return;
    const first = firstHighlightKey(fileHash, answers);
    if (firstHighlightStarted(first)) return;
    markFirstHighlight(first);
    void makeCuts(fileHash, paths, answers, aiOn, stores, videoName, firstHighlightMoments(view, answers) ?? undefined);
  }, [hasCut, view, canWork, job?.running, answers, pending, fileHash, paths, aiOn, stores.run, videoName]);

  return { dialog, closeDialog: () => setDialog(null), waiting, make, confirm, makeAll, saveOne, highlights, pending, stillsAsked, keptCount };
}

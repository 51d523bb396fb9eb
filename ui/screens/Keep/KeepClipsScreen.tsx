// The Clips tab of Keep: the clips found in one video, kept or dropped one by one, trimmed,
// taken back with undo, and made into files (with the project's highlights and stills).
import { useCallback, useEffect, useMemo, useRef, useState } from "react";
import * as clipCommands from "../../commands/clips";
import * as settingsCommands from "../../commands/settings";
import { timecode, errorText } from "../../core/format";
import { useShortcuts, useStore, useUndoPress, useWindowSize } from "../../core/hooks";
import { undoKeyLabel, type Binding } from "../../core/shortcuts";
import { readText, writeText } from "../../core/storage";
import { clipStyleStore, shapeAspect, useStyle } from "../../stores/clipStyle";
import { freshAnswers, makeCuts, premakeFirst, updateAnswers } from "../../stores/projectAnswers";
import { aiOn as aiOnOf } from "../../stores/settings";
import { useMediaPreparation } from "../../widgets/media/hooks";
import { FindProgressLine, FindProgressPage, SavingLine, WorkProgressPanel } from "../../widgets/progress/panels";
import { Carousel } from "../../widgets/review/Carousel";
import { ClipHeader } from "../../widgets/review/ClipHeader";
import { Collapsing, SidePanel, useDropped } from "../../widgets/review/panels";
import { clipKey } from "../../widgets/review/review";
import { WholeVideoTimeline } from "../../widgets/review/WholeVideoTimeline";
import { ClipEditor, type ClipPatch } from "../../widgets/clipEditor/ClipEditor";
import * as desktopCommands from "../../commands/desktop";
import { sharedPlayhead } from "../../core/layout";
import { clipOrder, foundNote, lowScoreNote, noNewNote } from "../../widgets/timing";
import { useAppStores } from "../../stores/appStores";
import { useAnswers } from "../../stores/useAnswers";
import {
  chooserNote, clipTitle, decide, decisionsOf, displayName, emptyFace, heading, metaLine, needsPreview, nextUndecided,
  NUDGE_OFF_KEY, previewAttempts, saveState, styleInForce, timelineNote, type KeepClip, type KeepView,
} from "./keepClips";
import { MakeDialog } from "./MakeDialog";
import {
  aheadKey, aheadList, attemptOf, firstHighlightKey, firstHighlightMoments, firstHighlightStarted, footerButton, hasHighlightsOrStills,
  highlightsOf, highlightsPending, keptMoments, keptToMake, MakeAheadSchedule, markFirstHighlight, saveCeiling, saveChips, videoNameOf,
  waitingSteps, type DialogChoice, type DialogClip,
} from "./making";

type Order = "best" | "shot";

interface DialogAsk {
  ranks: number[];
  again: boolean;
}


export function KeepClipsScreen() {
  const stores = useAppStores();
  const places = useStore(stores.places);
  const run = useStore(stores.run);
  const job = useStore(stores.clipJobs);
  const settings = useStore(stores.settings);
  const timeline = places.project!;
  const fileHash = timeline.fileHash;
  const answers = useAnswers(fileHash);
  const aiOn = aiOnOf(settings);
  const paths = useMemo(
    () => (places.reelClips?.length ? places.reelClips.map((c) => c.path) : [places.info?.path || timeline.sourceFile || ""].filter(Boolean)),
    [places.reelClips, places.info?.path, timeline.sourceFile],
  );
  const media = useMediaPreparation(fileHash, paths);
  const style = styleInForce(useStyle(), answers);
  const windowSize = useWindowSize();

  const clipsStore = useMemo(() => stores.clips.open(fileHash), [stores.clips, fileHash]);
  const { view: shown, loaded } = useStore(clipsStore);
  const view = shown as KeepView | null;
  const [errors, setErrors] = useState<string[]>([]);
  const [dropped, setDropped] = useDropped(fileHash);
  const [orderMode, setOrderMode] = useState<Order>("best");
  const [selected, setSelected] = useState(0);
  const [editing, setEditing] = useState(false);
  const [full, setFull] = useState(false);
  const [playFrom, setPlayFrom] = useState<{ time: number; nonce: number; hold?: boolean } | null>(null);
  const [dialog, setDialog] = useState<DialogAsk | null>(null);
  const [waiting, setWaiting] = useState<string[]>([]);
  const [seeClipsOf, setSeeClipsOf] = useState<number | null>(null);
  const [noNewShown, setNoNewShown] = useState(true);
  const [posterGone, setPosterGone] = useState(false);
  const [nudgeOff, setNudgeOff] = useState(() => readText(NUDGE_OFF_KEY) === "1");
  const undo = clipsStore.undo;
  const undoState = useStore(undo);
  const open = useRef(fileHash);
  open.current = fileHash;

  const showError = (text: string) => setErrors((e) => [...e, text]);

  const load = useCallback(async () => {
    const hash = fileHash;
    await clipsStore.load().catch((failure) => {
      if (open.current === hash) showError(errorText(failure));
    });
  }, [fileHash, clipsStore]);

  useEffect(() => {
    setSelected(0);
    void load();
  }, [load]);

  // The list is read again when this video's clip job ends or saves another clip.
  const jobHere = job && job.fileHash === fileHash ? job : null;
  const jobRunningHere = jobHere?.running === true;
  const finishedAt = jobHere?.finishedAt ?? null;
  const savedCount = jobHere?.savedStartS.length ?? 0;
  useEffect(() => {
    if (finishedAt !== null || savedCount > 0) void load();
  }, [finishedAt, savedCount, load]);
  useEffect(() => setNoNewShown(true), [finishedAt]);

  // Clips found again: the open editor closes.
  const madeAt = view?.madeAt ?? null;
  const lastMadeAt = useRef<string | null>(null);
  useEffect(() => {
    if (madeAt === null) return;
    if (lastMadeAt.current !== null && lastMadeAt.current !== madeAt) {
      setEditing(false);
      setFull(false);
    }
    lastMadeAt.current = madeAt;
  }, [madeAt]);

  const clips = view?.clips ?? [];
  const order = useMemo(() => {
    const indexed = clips.map((c, i) => ({ ...c, i }));
    return clipOrder(indexed, orderMode === "shot" ? "shot" : "best").map((c) => c.i);
  }, [clips, orderMode]);
  const decisions = decisionsOf(clips, dropped);
  const position = Math.min(selected, Math.max(0, order.length - 1));
  const index = order[position];
  const clip: KeepClip | undefined = index === undefined ? undefined : clips[index];

  // Busy and able.
  const saveRunningHere = jobRunningHere && jobHere?.kind === "save";
  const findRunningHere = jobRunningHere && jobHere?.kind === "find";
  const busy = run.running || (job?.running === true && job.fileHash !== fileHash) || (run.busyJob !== null && !jobRunningHere);
  const canWork = !busy && !jobRunningHere && paths.length > 0;

  const edit = useCallback(
    async (target: KeepClip, change: ClipPatch) => {
      if (stores.clipJobs.isRunning() && stores.clipJobs.currentJob()?.kind === "save" && stores.clipJobs.currentJob()?.fileHash === fileHash) return;
      const hash = fileHash;
      const key = clipKey(target);
      // Taking a drop back clears its mark too.
      const alsoOnUndo = change.kept === false ? () => setDropped(key, false) : undefined;
      await clipsStore.edit(target, change, { alsoOnUndo }).catch((failure) => {
        if (open.current === hash) showError(errorText(failure));
      });
    },
    [fileHash, clipsStore, stores.clipJobs, setDropped],
  );

  const act = (action: "keep" | "drop") => {
    if (!clip || index === undefined) return;
    const d = decide(action, clip, dropped);
    const key = clipKey(clip);
    let after = dropped;
    if (d.dropped !== null) {
      setDropped(key, d.dropped);
      after = d.dropped ? [...dropped, key] : dropped.filter((k) => k !== key);
    }
    if (d.kept !== null) void edit(clip, { kept: d.kept });
    if (d.undone) return;
    const decided = decisionsOf(clips.map((c, i) => (i === index && d.kept !== null ? { ...c, kept: d.kept } : c)), after);
    const next = nextUndecided(order, position, decided);
    if (next !== null) setSelected(next);
  };

  const runUndo = useCallback(async () => {
    const failure = await clipsStore.undoNewest();
    if (failure) showError(errorText(failure));
  }, [clipsStore]);

  useUndoPress(runUndo);

  // Faces.
  const chose = seeClipsOf !== null && seeClipsOf === jobHere?.startedAt;
  const fullOpen = full && clip !== undefined;
  const savePage = saveRunningHere && !chose && !fullOpen;
  const findPage = findRunningHere && !chose && !fullOpen;
  const listShown = !savePage && !findPage && !fullOpen && clips.length > 0;

  const step = (by: 1 | -1) => setSelected((p) => Math.min(Math.max(0, p + by), Math.max(0, order.length - 1)));
  // Previous and next in the full editor cycle through the order.
  const cycle = (by: 1 | -1) => setSelected((p) => (order.length ? (p + by + order.length) % order.length : 0));

  // The carousel's play position is shared with the side editor's trim timeline.
  useEffect(() => sharedPlayhead.registerPlayFrom((time, hold) => setPlayFrom({ time, nonce: Date.now(), hold })), []);
  const bindings: Binding[] = listShown
    ? [
        { key: "k", does: "keep the clip", run: () => act("keep") },
        { key: "x", does: "drop the clip", run: () => act("drop") },
        { key: "e", does: "edit the clip", run: () => setEditing((o) => !o) },
        { key: "arrowright", does: "go to the next clip", run: () => step(1) },
        { key: "arrowleft", does: "go to the clip before", run: () => step(-1) },
      ]
    : [];
  useShortcuts("Keep", bindings);

  // Previews: made once per video while the interface runs, tried again after a yield.
  useEffect(() => {
    if (!view || !canWork) return;
    if (!needsPreview(view.clips) && !posterGone) return;
    const key = posterGone ? `${fileHash}:poster` : fileHash;
    if (!previewAttempts.begin(key)) return;
    const hash = fileHash;
    clipCommands
      .clipPreviews(paths)
      .then((outcome) => {
        previewAttempts.end(key, outcome.ok, outcome.detail);
        if (outcome.ok && open.current === hash) void load();
      })
      .catch((failure) => previewAttempts.end(key, false, errorText(failure)));
  }, [view, canWork, posterGone, fileHash, paths, load]);

  // Making.
  const highlights = highlightsOf(answers);
  const pending = highlightsPending(answers);
  const stillsAsked = answers?.stills ?? 0;
  const videoName = videoNameOf(places.nameOverrides?.[fileHash] ?? null, paths);
  const setBusy = (label: string | null) => stores.run.setBusyJob(label);
  const renderOptions = { format: style.format, captions: style.captions };

  const make = async (ranks: number[], choice: DialogChoice) => {
    setDialog(null);
    if (answers) updateAnswers(fileHash, { shape: style.format, captions: style.captions });
    setWaiting(waitingSteps(highlights, choice.cuts, choice.stills));
    if (choice.clips && ranks.length) {
      await stores.clipJobs.startSave(paths, fileHash, ranks, setBusy, renderOptions);
      const ended = stores.clipJobs.currentJob();
      if (ended?.fileHash !== fileHash || ended.ok !== true) return;
      if (!choice.cuts.length && !choice.stills) {
        stores.places.showFace("results");
        return;
      }
    }
    if (choice.cuts.length || choice.stills) {
      const base = answers ?? freshAnswers(settings);
      const asked = { ...base, stills: choice.stills ? base.stills || 12 : 0 };
      stores.places.showFace("results");
      void makeCuts(fileHash, paths, asked, aiOn, stores.run, videoName, keptMoments(clips) || undefined, choice.cuts);
    }
  };

  const makeAll = () => {
    const ranks = keptToMake(clips);
    void make(ranks, { clips: ranks.length > 0, cuts: pending ? highlights.map((h) => h.id) : [], stills: pending && stillsAsked > 0 });
  };

  const saveOne = (target: KeepClip) => {
    const rank = clips.indexOf(target) + 1;
    const keptBefore = clips.some((c) => c.kept === true && c !== target);
    if (target.kept !== true) void edit(target, { kept: true });
    if (!target.saved && keptBefore && hasHighlightsOrStills(answers)) setDialog({ ranks: [rank], again: false });
    else void make([rank], { clips: true, cuts: [], stills: false });
  };

  // Making ahead while the user decides.
  const ahead = aheadList(clips, dropped);
  const keptCount = clips.filter((c) => c.kept === true).length;
  const highlightPart = pending && keptCount > 0 && hasHighlightsOrStills(answers);
  const aheadOk = canWork && run.preparing === null && !job?.running && dialog === null && (ahead.length > 0 || highlightPart);
  const inputs = { ranks: ahead, clips, style: renderOptions, highlight: highlightPart, answers, aiOn };
  const latest = useRef({ inputs, paths, videoName });
  latest.current = { inputs, paths, videoName };
  const schedule = useMemo(
    () =>
      new MakeAheadSchedule(async () => {
        const s = await settingsCommands.settings().catch(() => null);
        if (s && s.makeAhead === false) return "ok";
        const { inputs: now, paths: from, videoName: name } = latest.current;
        if (now.ranks.length) {
          const result = attemptOf(await clipCommands.premakeClips(from, now.ranks, now.style, fileHash, clipStyleStore.kitForCommands()));
          if (result !== "ok") return result;
        }
        if (now.highlight && now.answers) return attemptOf(await premakeFirst(fileHash, from, now.answers, now.aiOn, name, keptMoments(now.clips)));
        return "ok";
      }),
    [fileHash],
  );
  const key = aheadOk && loaded ? aheadKey(inputs) : null;
  useEffect(() => schedule.arm(key), [schedule, key]);
  useEffect(() => () => schedule.cancel(), [schedule]);

  // The first highlight of a set-up starts by itself once clips are found.
  const hasCut = timeline.runId !== null && timeline.runId !== undefined;
  useEffect(() => {
    if (hasCut || !view || !view.clips.length || !canWork || job?.running || !answers || !pending || !hasHighlightsOrStills(answers)) return;
    const first = firstHighlightKey(fileHash, answers);
    if (firstHighlightStarted(first)) return;
    markFirstHighlight(first);
    void makeCuts(fileHash, paths, answers, aiOn, stores.run, videoName, firstHighlightMoments(view, answers) ?? undefined);
  }, [hasCut, view, canWork, job?.running, answers, pending, fileHash, paths, aiOn, stores.run, videoName]);

  const aspect = shapeAspect(style.format, places.info ? (places.info.displayWidth || places.info.width) / Math.max(1, places.info.displayHeight || places.info.height) : null);
  const lengthS = view?.durationS || media?.durationS || timeline.durationS || places.info?.durationS || 0;
  const peaks = media?.peaks?.map((p) => p ?? 0) ?? null;
  const mediaPath = media?.proxyPath ?? null;

  const sourceAspect = places.info ? (places.info.displayWidth || places.info.width) / Math.max(1, places.info.displayHeight || places.info.height) : 16 / 9;
  const suggest = (ask: typeof clipCommands.suggestHooks) => async (target: KeepClip) =>
    void (await clipsStore.change(target, (at) => ask(fileHash, paths, at.startS, at.endS)));
  const suggestHooks = suggest(clipCommands.suggestHooks);
  const suggestBroll = suggest(clipCommands.suggestBroll);
  const reveal = (path: string) =>
    desktopCommands.reveal(path).catch((failure) => showError(`${errorText(failure)} Save it again to make a new one.`));
  // One sound for every clip: each clip in file order, one after another; the last list shows.
  const soundAll = async (music: unknown) => {
    const hash = fileHash;
    try {
      for (const c of clips) await clipsStore.edit(c, { music });
    } catch (failure) {
      if (open.current === hash) showError(errorText(failure));
    }
  };
  const editorPropsOf = (target: KeepClip, at: number) => {
    const state = saveState(target, at + 1, job, fileHash);
    return {
      fileHash,
      clip: target,
      name: displayName(target),
      rank: position + 1,
      count: clips.length,
      media: media ? { proxyPath: mediaPath, peaks: media.peaks ?? null, peaksHz: media.peaksHz } : null,
      style,
      aspect,
      sourceAspect,
      durationS: lengthS,
      joins: Array.isArray(view?.joins) ? (view.joins as unknown[]).filter((j): j is number => typeof j === "number") : [],
      aiOn,
      ownKey: settings?.aiVia === "key",
      hasStockKey: settings?.hasStockKey === true,
      editable: !saveRunningHere,
      canSave: canWork,
      busyTitle: canWork ? null : "Tovu is busy",
      saveState: state === "unsaved" ? null : state,
      onPrev: () => cycle(-1),
      onNext: () => cycle(1),
      onBack: () => setFull(false),
      onEdit: (patch: ClipPatch) => edit(target, patch),
      onSave: () => saveOne(target),
      onSoundAll: soundAll,
      onReveal: (path: string) => void reveal(path),
      onSuggestHooks: () => suggestHooks(target),
      onSuggestBroll: () => suggestBroll(target),
    };
  };

  if (savePage && jobHere) {
    const ranks = jobHere.ranks;
    return (
      <WorkProgressPanel
        fraction={jobHere.fraction}
        ceiling={saveCeiling(jobHere.message)}
        steps={saveChips(ranks.length, jobHere.message, waiting)}
        onCancel={() => void stores.clipJobs.cancelClipJob()}
        onShow={() => setSeeClipsOf(jobHere.startedAt)}
        showLabel={ranks.length === 1 ? "Back to the clips" : "Show the clips as they're made"}
        strip={{
          durationS: lengthS,
          peaks,
          moments: ranks.map((r) => clips[r - 1]).filter(Boolean).map((c) => ({ startS: c.startS, endS: c.endS })),
          note: ranks.length === 1 ? "Tovu is making the clip" : `Tovu is making ${ranks.length} clips`,
          making: true,
        }}
      />
    );
  }
  if (findPage && jobHere) {
    return (
      <FindProgressPage
        job={jobHere}
        strip={{ durationS: lengthS, peaks, moments: clips.map((c) => ({ startS: c.startS, endS: c.endS })) }}
        onShow={() => setSeeClipsOf(jobHere.startedAt)}
        onCancel={() => void stores.clipJobs.cancelClipJob()}
      />
    );
  }

  const noNew = noNewShown ? noNewNote(jobHere) : null;
  const low = !findRunningHere && !noNew ? lowScoreNote(clips) : null;
  const found = foundNote(view);
  const jobError = jobHere && !jobHere.running && jobHere.error && !jobHere.cancelled ? jobHere.error : null;
  const statusLines = (
    <div className="flex flex-col gap-2 px-10">
      {findRunningHere && jobHere && <FindProgressLine job={jobHere} shapeAspect={aspect} windowWidth={windowSize.width} ghosts={clips.length === 0} />}
      {saveRunningHere && jobHere && <SavingLine job={jobHere} onCancel={() => void stores.clipJobs.cancelClipJob()} />}
      {noNew && (
        <p data-testid="no-new" className="flex items-center gap-3 text-sm">
          {noNew}
          <button type="button" onClick={() => setNoNewShown(false)} className="rounded-full border border-line px-3 py-0.5">
            OK
          </button>
        </p>
      )}
      {low && <p className="text-sm opacity-70">{low}</p>}
      {found && (
        <p className="flex items-center gap-3 text-sm">
          {found}
          {(view?.asked?.look_for ?? "").trim() && (
            <button type="button" onClick={() => stores.places.showFace("setup")} className="rounded-full border border-line px-3 py-0.5">
              Change the topic
            </button>
          )}
        </p>
      )}
      {jobError && (
        <p role="alert" className="flex items-center gap-3 text-sm text-red-500">
          {jobError}
          <button type="button" onClick={() => stores.clipJobs.clearError()} className="rounded-full border border-line px-3 py-0.5">
            Dismiss
          </button>
        </p>
      )}
      {errors.map((text, i) => (
        <p key={i} role="alert" className="flex items-center gap-3 text-sm text-red-500">
          {text}
          <button type="button" onClick={() => setErrors((e) => e.filter((_t, j) => j !== i))} className="rounded-full border border-line px-3 py-0.5">
            Dismiss
          </button>
        </p>
      ))}
    </div>
  );

  const editorProps = clip && index !== undefined ? editorPropsOf(clip, index) : null;
  if (fullOpen && editorProps) {
    return (
      <section data-screen="clips" className="flex flex-col">
        {statusLines}
        <ClipEditor {...editorProps} />
      </section>
    );
  }

  if (!clips.length || !clip || index === undefined) {
    const face = emptyFace(findRunningHere, loaded, jobHere?.kind === "find" && jobHere.cancelled);
    return (
      <section data-screen="clips" className="flex flex-col gap-4 py-6">
        <h1 className="px-10 font-display text-4xl">{face.heading}</h1>
        {statusLines}
        {face.title && (
          <div className="flex flex-col items-start gap-2 px-10">
            <h2 className="text-xl font-semibold">{face.title}</h2>
            {face.line && <p className="opacity-70">{face.line}</p>}
            {face.button && (
              <button type="button" onClick={() => stores.places.showFace("setup")} className="rounded-xl bg-accent px-4 py-2 font-semibold text-ground">
                {face.button}
              </button>
            )}
          </div>
        )}
      </section>
    );
  }

  const state = saveState(clip, index + 1, job, fileHash);
  const note = chooserNote(view?.chosenBy);
  const footer = findRunningHere
    ? null
    : footerButton({
        clips,
        saving: saveRunningHere,
        canWork,
        highlights,
        pending,
        stills: stillsAsked,
        makingHighlight: run.running && run.job?.fileHash === fileHash,
        madeOffered: true,
      });
  const newest = undo.newest();
  const dialogClips: DialogClip[] = (dialog?.ranks ?? []).map((r) => ({
    rank: r,
    name: displayName(clips[r - 1]),
    broll: (clips[r - 1]?.broll ?? []).filter((b) => b.use === true).length,
  }));
  const firstMade = clips.find((c) => c.saved?.path)?.saved?.path ?? null;
  const folder = firstMade ? firstMade.split(/[\\/]/).slice(-2, -1)[0] ?? null : null;

  return (
    <section data-screen="clips" className="flex min-h-[calc(100vh-9rem)] flex-col gap-3 py-4">
      <div className="flex items-center gap-4 px-10">
        <h1 data-testid="keep-heading" className="font-display text-4xl">
          {heading(decisions)}
        </h1>
        {newest && (
          <button type="button" data-testid="undo" title={undoKeyLabel()} onClick={() => void runUndo()} className="rounded-full border border-line px-3 py-1 text-sm">
            Undo {newest.label}
          </button>
        )}
        {undoState.running && <span className="text-xs opacity-60">…</span>}
      </div>
      {statusLines}
      <div className="flex min-h-0 flex-1 px-10">
        <div className="flex min-w-0 flex-1 flex-col gap-3">
          <ClipHeader
            meta={metaLine(position + 1, clips.length, clip, state)}
            extras={
              clips.length > 1 ? (
                <button type="button" title="Change the order the clips are in" onClick={() => setOrderMode((o) => (o === "best" ? "shot" : "best"))} className="rounded border border-line px-2 py-0.5">
                  {orderMode === "best" ? "Best first" : "As filmed"}
                </button>
              ) : null
            }
            title={clipTitle(clip)}
            score={typeof clip.score === "number" ? clip.score : null}
            reason={clip.reason ?? null}
            decision={decisions[index]}
            disabled={saveRunningHere}
            focus={editing}
            onEdit={() => setEditing((o) => !o)}
            onDrop={() => act("drop")}
            onKeep={() => act("keep")}
          />
          {note && (note.extra === "nudge" ? !nudgeOff : true) && (
            <p data-testid="chooser-note" className="flex items-center gap-2 text-sm opacity-80">
              {note.extra === "nudge" ? (
                <>
                  <button type="button" title="Tovu AI reads what was said and picks the lines worth posting" onClick={() => stores.overlays.openSettings("account")} className="underline">
                    Sharper picks with Tovu AI
                  </button>
                  <button
                    type="button"
                    aria-label="Don't show this again"
                    title="Don't show this again"
                    onClick={() => {
                      writeText(NUDGE_OFF_KEY, "1");
                      setNudgeOff(true);
                    }}
                  >
                    ×
                  </button>
                </>
              ) : (
                <>
                  {note.text}
                  {note.extra === "account" && (
                    <button type="button" onClick={() => stores.overlays.openSettings("account")} className="rounded-full border border-line px-3 py-0.5">
                      Account
                    </button>
                  )}
                </>
              )}
            </p>
          )}
          <div className="min-h-[320px] flex-1">
            <Carousel
              clips={clips}
              order={order}
              selected={position}
              decisions={decisions}
              aspect={aspect}
              framing={String(style.frame ?? "follow")}
              style={style}
              mediaPath={mediaPath}
              select={setSelected}
              onPosterGone={() => setPosterGone(true)}
              onTime={(t) => sharedPlayhead.set(t)}
              playFrom={playFrom}
            />
          </div>
        </div>
        <SidePanel open={editing} windowWidth={windowSize.width}>
          {editorProps && <ClipEditor {...editorProps} aside={{ onClose: () => setEditing(false), onFull: () => setFull(true) }} />}
        </SidePanel>
      </div>
      <Collapsing away={editing}>
        <div className="px-10 pb-2">
          <WholeVideoTimeline
            lengthS={lengthS}
            peaks={peaks}
            waiting={!peaks?.length && !media?.ready}
            note={timelineNote(decisions)}
            blocks={clips.map((c, i) => ({
              key: `${clipKey(c)}:${i}`,
              start: c.startS,
              end: c.endS,
              decision: decisions[i],
              on: i === index,
              title: `${displayName(c)}, at ${timecode(c.startS)}`,
              select: () => setSelected(order.indexOf(i)),
            }))}
            make={footer && { label: footer.label, sub: footer.sub, title: footer.title, disabled: footer.disabled, run: footer.goes === "made" ? () => stores.places.showFace("results") : makeAll }}
          />
        </div>
      </Collapsing>
      {dialog && (
        <MakeDialog
          clips={dialogClips}
          kept={keptCount}
          again={dialog.again}
          highlights={!dialog.again && keptCount > 0 ? highlights : []}
          stills={!dialog.again && keptCount > 0 && stillsAsked > 0 ? { count: stillsAsked, on: pending } : null}
          folder={folder}
          brollOn={style.broll === true}
          language={String(style.language ?? "")}
          aiOn={aiOn}
          pending={pending}
          onMake={(choice) => void make(dialog.ranks, choice)}
          onClose={() => setDialog(null)}
        />
      )}
    </section>
  );
}

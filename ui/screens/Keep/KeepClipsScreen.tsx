// The Clips tab of Keep: the clips found in one video, kept or dropped one by one, trimmed,
// taken back with undo, and made into files (with the project's highlights and stills).
import { useEffect, useRef, useState } from "react";
import { useStore, useWindowSize } from "../../core/hooks";
import { sharedPlayhead } from "../../core/layout";
import { shapeAspect, useStyle } from "../../stores/clipStyle";
import { aiOn as aiOnOf } from "../../stores/settings";
import { useOpenProject } from "../../stores/useOpenProject";
import type { FoundClip } from "../../stores/foundClips";
import { useMediaPreparation } from "../../widgets/media/hooks";
import { useDropped } from "../../widgets/review/panels";
import { askedOf, foundNote, lowScoreNote, noNewNote } from "../../widgets/timing";
import { clipTitle, emptyFace, heading, metaLine, saveState, styleInForce } from "./keepClips";
import { KeepEmpty } from "./KeepEmpty";
import { KeepList } from "./KeepList";
import { FindPage, SavePage } from "./KeepProgressPages";
import { KeepStatusLines } from "./KeepStatusLines";
import { KeepTimeline } from "./KeepTimeline";
import { MakeDialog } from "./MakeDialog";
import { highlightWorkOn, startHold } from "../startHolds";
import { dialogInputs, footerButton, withKept } from "./making";
import { ClipEditor } from "../../widgets/clipEditor/ClipEditor";
import { useKeepEditor } from "./useKeepEditor";
import { useKeepList } from "./useKeepList";
import { useKeepMaking } from "./useKeepMaking";
import { useKeepPreviews } from "./useKeepPreviews";
import { useKeepKeys, useKeepSelection } from "./useKeepSelection";

export function KeepClipsScreen() {
  const { stores, places, timeline: open, fileHash, paths, answers, videoName, sourceAspect } = useOpenProject();
  const timeline = open!;
  const run = useStore(stores.run);
  const job = useStore(stores.clipJobs);
  const settings = useStore(stores.settings);
  const aiOn = aiOnOf(settings);
  const media = useMediaPreparation(fileHash, paths);
  const style = styleInForce(useStyle(stores.clipStyle), answers);
  const windowSize = useWindowSize();
  const [dropped, setDropped] = useDropped(fileHash);
  // What the user chose here about the video's clip job (see the clips while it runs, a line
  // dismissed) is the video's: a look at another tab and back keeps it.
  const page = useStore(stores.pages)[fileHash];
  const seeClipsOf = page?.clipsShownFor ?? null;
  const [playFrom, setPlayFrom] = useState<{ time: number; nonce: number; hold?: boolean } | null>(null);

  // Busy and able.
  const jobHere = job && job.fileHash === fileHash ? job : null;
  const jobRunningHere = jobHere?.running === true;
  const saving = jobRunningHere && jobHere?.kind === "save";
  const finding = jobRunningHere && jobHere?.kind === "find";
  const canWork = !startHold("keep", fileHash, stores.run, job).held && paths.length > 0;

  // Undo shows the clip whose keep, drop or trim it took back.
  const showTakenBack = useRef<(clip: FoundClip) => void>(() => undefined);
  const list = useKeepList(stores, fileHash, jobHere, setDropped, (taken) => showTakenBack.current(taken));
  const { view } = list;
  const clips = view?.clips ?? [];
  const pick = useKeepSelection(fileHash, clips, dropped, setDropped, list.edit);
  const { clip, index, position, decisions } = pick;
  showTakenBack.current = (taken) => {
    const now = list.clipsStore.find(taken);
    const at = now ? list.clipsStore.clips().indexOf(now) : -1;
    if (at >= 0) pick.show(at);
  };
  const onPosterGone = useKeepPreviews(fileHash, paths, view, canWork && !startHold("previews", fileHash, stores.run, job).held, list.load);
  const hasCut = timeline.runId !== null && timeline.runId !== undefined;
  const making = useKeepMaking({ stores, run, job, fileHash, paths, answers, settings, style, aiOn, videoName, view, loaded: list.loaded, canWork, hasCut, keep: pick.keep });

  const aspect = shapeAspect(style.format, sourceAspect);
  const lengthS = view?.durationS || media?.durationS || timeline.durationS || places.info?.durationS || 0;
  const peaks = media?.peaks ?? null;
  const editor = useKeepEditor({
    fileHash, paths, view, clipsStore: list.clipsStore, job, settings, aiOn, media, style, aspect, sourceAspect: sourceAspect ?? 16 / 9, lengthS,
    saving, canWork, position, cycle: pick.cycle, edit: list.edit, saveOne: making.saveOne, showError: list.showError,
  });

  // Faces.
  const chose = seeClipsOf !== null && seeClipsOf === jobHere?.startedAt;
  const fullOpen = editor.full && clip !== undefined;
  const listShown = !(saving && !chose) && !(finding && !chose) && !fullOpen && clips.length > 0;

  // The carousel's play position is shared with the side editor's trim timeline.
  useEffect(() => sharedPlayhead.registerPlayFrom((time, hold) => setPlayFrom({ time, nonce: Date.now(), hold })), []);
  useKeepKeys(listShown, pick, editor.toggleEditing);

  const cancel = () => void stores.clipJobs.cancelClipJob();
  const progress = { clips, lengthS, peaks, onCancel: cancel, onShow: () => stores.pages.change(fileHash, { clipsShownFor: jobHere?.startedAt ?? null }) };
  if (saving && !chose && !fullOpen && jobHere) return <SavePage job={jobHere} waiting={making.waiting} {...progress} />;
  if (finding && !chose && !fullOpen && jobHere) return <FindPage job={jobHere} {...progress} />;

  // Dismissed for the find that said it: the next find's line shows.
  const noNew = page?.noNewSeen != null && page.noNewSeen === jobHere?.finishedAt ? null : noNewNote(jobHere);
  const toSetUp = () => stores.places.showFace("setup");
  const statusLines = (
    <KeepStatusLines
      job={jobHere} finding={finding} saving={saving} shapeAspect={aspect} windowWidth={windowSize.width} noClips={clips.length === 0}
      noNew={noNew} low={!finding && !noNew ? lowScoreNote(clips) : null} found={foundNote(view)} askedWords={!!askedOf(view).lookFor.trim()}
      errors={list.errors} onCancel={cancel} onNoNewSeen={() => stores.pages.change(fileHash, { noNewSeen: jobHere?.finishedAt ?? null })} onChangeTopic={toSetUp}
      onDismissJobError={() => stores.clipJobs.clearError()} onDismissError={list.dismissError}
    />
  );

  // The make sheet opens over the face the user is on: the list, or the full editor.
  const { highlights, pending, stillsAsked, dialog } = making;
  const makeDialog = dialog && (
    <MakeDialog
      {...dialogInputs(dialog, withKept(clips, dialog.keep), { highlights, stills: stillsAsked, pending, brollOn: style.broll === true, language: String(style.language ?? ""), aiOn })}
      pending={pending}
      onMake={(choice) => making.confirm(dialog, choice)}
      onClose={making.closeDialog}
    />
  );
  const editorProps = clip && index !== undefined ? editor.propsOf(clip, index) : null;
  if (fullOpen && editorProps) {
    return (
      <section data-screen="clips" className="flex flex-col">
        {statusLines}
        <ClipEditor {...editorProps} />
        {makeDialog}
      </section>
    );
  }
  if (!clips.length || !clip || index === undefined) {
    return <KeepEmpty face={emptyFace(finding, list.loaded, jobHere?.kind === "find" && jobHere.cancelled)} statusLines={statusLines} onSetUp={toSetUp} />;
  }

  const footer = finding
    ? null
    : footerButton({ clips, saving, canWork, highlights, pending, stills: stillsAsked, makingHighlight: highlightWorkOn(fileHash, stores.run, job), madeOffered: true });
  const toMade = () => stores.places.showFace("results");
  return (
    <KeepList
      heading={heading(decisions)}
      undo={{ label: list.newest?.label ?? null, running: list.undoState.running, waiting: list.undoState.waiting, run: () => void list.runUndo() }}
      statusLines={statusLines}
      header={{
        meta: metaLine(position + 1, clips.length, clip, saveState(clip, index + 1, job, fileHash)), title: clipTitle(clip),
        score: typeof clip.score === "number" ? clip.score : null, reason: clip.reason ?? null, decision: decisions[index], disabled: saving,
        focus: editor.editing, onEdit: editor.toggleEditing, onDrop: () => pick.act("drop"), onKeep: () => pick.act("keep"),
      }}
      order={clips.length > 1 ? { label: pick.orderMode === "best" ? "Best first" : "As filmed", toggle: pick.toggleOrder } : null}
      chosenBy={view?.chosenBy}
      onAccount={() => stores.overlays.openSettings("account")}
      carousel={{
        clips, order: pick.order, selected: position, decisions, aspect, framing: String(style.frame ?? "follow"), style, mediaPath: media?.proxyPath ?? null,
        select: pick.select, onPosterGone, onTime: (t) => sharedPlayhead.set(t), playFrom,
      }}
      editor={{ open: editor.editing, windowWidth: windowSize.width, props: editorProps, onClose: editor.closeEditing, onFull: editor.openFull }}
      timeline={
        <KeepTimeline
          away={editor.editing} lengthS={lengthS} peaks={peaks} waiting={!peaks?.length && !media?.ready} clips={clips} decisions={decisions}
          index={index} show={pick.show} footer={footer} onMade={toMade} onMake={making.makeAll}
        />
      }
      dialog={makeDialog}
    />
  );
}

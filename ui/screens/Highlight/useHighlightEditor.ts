// What the highlight editor does: the scenes of the made highlight, edits with undo, the
// look and Make, and its keys.
import { startTransition, useCallback, useEffect, useMemo, useRef, useState } from "react";
import * as cutCommands from "../../commands/cuts";
import { highlightKey } from "../../commands/stored";
import { errorText } from "../../core/format";
import { useShortcuts, useStore, useUndoPress } from "../../core/hooks";
import { moving, type Binding } from "../../core/shortcuts";
import { useStyle } from "../../stores/clipStyle";
import { useSayFailure } from "../../stores/unsaid";
import { useOpenProject } from "../../stores/useOpenProject";
import { useMediaPreparation, usePreviewFailure } from "../../widgets/media/hooks";
import { inHighlight, nudgedEnd, scenesOf, selectedScene, setAside, type Mode, type Scene } from "./highlightEditor";
import { onStored, runEdit, type Edit, type EditDone } from "./highlightEdits";
import { useHighlightLook } from "./useHighlightLook";
import { useHighlightMake } from "./useHighlightMake";
import { useHighlightResults } from "./useHighlightResults";
import { startHold } from "../startHolds";
import { highlightRunOf } from "../../stores/projectRules";

export function useHighlightEditor(mode: Mode) {
  const { stores, places, timeline: shown, fileHash, paths, answers, videoName, sourceAspect } = useOpenProject();
  const timeline = shown!;
  const run = useStore(stores.run);
  const job = useStore(stores.clipJobs);
  const settings = useStore(stores.settings);
  const style = useStyle(stores.clipStyle);
  const media = useMediaPreparation(fileHash, paths);
  const failure = usePreviewFailure(fileHash);
  const runId = places.selectedRunId;
  const runningHere = run.running && run.job?.fileHash === fileHash;
  const runError = run.job?.fileHash === fileHash && !run.running ? run.error : null;

  const { results, loadError, dismissLoadError, load, change, after } = useHighlightResults(fileHash, runId, runningHere, mode === "cut");
  const [error, setError] = useState<string | null>(null);
  const [adding, setAdding] = useState(false);
  const [scrubAt, setScrubAt] = useState<number | null>(null);
  // A look through the video follows the pointer as a transition: the editor is drawn again in
  // slices between the pointer's moves, and a move not yet drawn gives way to the next.
  const lookAt = useCallback((time: number) => startTransition(() => setScrubAt(time)), []);
  // The scene the user is on is the video's: a look at another tab or screen and back keeps it.
  const chosen = useStore(stores.pages)[fileHash]?.scene;
  const { look, changeLook, made, storeMade, sheetOpen, setSheetOpen } = useHighlightLook(fileHash, answers);

  // One stack per highlight, kept by the run that wrote it (which a Stills tab of a newer run of stills
  // alone names too): a look at the other tab and back keeps it, and Ctrl+Z there takes back a scene edit.
  const undo = stores.highlightUndo;
  const undoKey = results?.runId == null ? null : `${fileHash}:${highlightRunOf(results, runId)}`;
  const loaded = results !== null;
  useEffect(() => {
    if (loaded) undo.follow(undoKey);
  }, [undo, undoKey, loaded]);
  const undoState = useStore(undo);

  const segments = timeline.segments ?? [];
  const scenes = useMemo(() => (results ? scenesOf(results, segments) : []), [results, segments]);
  const kept = useMemo(() => inHighlight(scenes), [scenes]);
  const aside = useMemo(() => setAside(scenes), [scenes]);
  const scene = selectedScene(chosen, kept);
  // The scene asked for last, drawn or not yet: keys pressed faster than the screen is drawn
  // each move on from the one before.
  const asked = useRef<string | null>(null);
  // Going to a scene ends a look through the video.
  const select = useCallback(
    (key: string) => {
      asked.current = key;
      stores.pages.change(fileHash, { scene: key });
      setScrubAt(null);
    },
    [fileHash, stores.pages],
  );

  const lengthS = media?.durationS || timeline.durationS || places.info?.durationS || 0;
  const busy = startHold("highlight", fileHash, stores.run, job).held; // previews being prepared give way
  // An edit, a remake or a swap that fails is said on its tab: at once when that tab is up,
  // else when the user comes back to it.
  const editFailed = useSayFailure(stores.unsaid, mode === "stills" ? `stills:${fileHash}` : highlightKey(fileHash), setError);
  const { making, signature, changed, total, button, make } = useHighlightMake({
    fileHash, paths, answers, settings, videoName, results, kept, look, made, storeMade, style, busy, lengthS, load, after, setError, sayFailure: editFailed,
  });
  // Editing, in either tab, waits while the highlight is being made again or a run of this video runs.
  const canEdit = !making && !runningHere;

  /**
   * An edit of the highlight, through the run's line, worked out when it goes out on the scenes as
   * the edits before it left them: one given as a function by it (null: nothing to do by then),
   * one naming a scene on that scene as stored then.
   */
  const edit = async (what: Edit | ((now: Scene[]) => Edit | null)) => {
    if (!canEdit) return;
    setError(null);
    // The run the edit is made on: when another run or video is shown by the time it answers,
    // its undo and its selection are not put on that one's.
    const on = undoKey;
    // The undo's place is taken when the edit is asked: Ctrl+Z takes back the newest asked.
    const place = undo.reserve();
    try {
      let done: EditDone | null = null;
      await change(async (now) => {
        const stored = now ? scenesOf(now, segments) : null;
        const asked = typeof what === "function" ? (stored ? what(stored) : null) : stored ? onStored(what, stored) : what;
        if (asked) done = await runEdit(asked, cutCommands, undo);
      });
      const finished = done as EditDone | null;
      const back = finished?.undo;
      place(back ? { label: back.label, run: () => change(back.run).then(() => undefined) } : null);
      if (!finished || !undo.follows(on)) return;
      if (finished.select) select(finished.select);
    } catch (failed) {
      place(null);
      editFailed(failed);
    }
  };

  // What is refused while the highlight is being made is refused by the keys too.
  const editable = useRef(canEdit);
  editable.current = canEdit;
  const runUndo = useCallback(async () => {
    if (!editable.current || !undo.canUndo()) return;
    setError(null);
    const failed = await undo.undo();
    if (failed) setError(errorText(failed));
  }, [undo]);

  useUndoPress(runUndo);

  const remove = (s: Scene) => void edit({ kind: "remove", scene: s, runId: results?.runId ?? null });
  // Each press steps the scene's end as the presses before it left it.
  const nudge = (s: Scene, delta: number) => {
    if (nudgedEnd(s, delta, lengthS) === null) return;
    void edit((now) => {
      const at = now.find((n) => n.id === s.id);
      const end = at ? nudgedEnd(at, delta, lengthS) : null;
      return at && end !== null ? { kind: "trim", scene: at, startS: at.startS, endS: end } : null;
    });
  };
  const add = (stretch: { startS: number; endS: number }) => {
    if (results?.runId == null) return;
    setAdding(false);
    setScrubAt(null);
    void edit({ kind: "add", runId: results.runId, ...stretch });
  };

  // Keys.
  // As in Keep, the next scene is drawn as a transition, and a next key takes over from it.
  const step = (by: 1 | -1) => {
    const from = kept.find((s) => s.key === asked.current) ?? scene;
    if (!from) return;
    const next = kept[Math.min(kept.length - 1, Math.max(0, kept.indexOf(from) + by))];
    if (next) startTransition(() => select(next.key));
  };
  const bindings: Binding[] =
    mode === "cut" && results?.runId != null
      ? [
          { key: "arrowright", does: "go to the next scene", run: moving(() => step(1)) },
          { key: "arrowleft", does: "go to the scene before", run: moving(() => step(-1)) },
          { key: "delete", does: "remove the scene", run: () => scene && remove(scene) },
          { key: "backspace", does: "remove the scene", run: () => scene && remove(scene) },
          { key: "escape", does: "close what is open", run: () => (sheetOpen ? setSheetOpen(false) : setAdding(false)) },
        ]
      : [];
  useShortcuts("Keep the highlight", bindings);

  return {
    stores, places, run, settings, timeline, fileHash, paths, answers, style, sourceAspect: sourceAspect ?? 16 / 9, media, failure, runningHere, runError,
    results, loadError, dismissLoadError, load, change, error, setError, editFailed, adding, setAdding, scrubAt, setScrubAt, lookAt, look, changeLook, sheetOpen, setSheetOpen,
    undo, undoState, segments, scenes, kept, aside, scene, select, lengthS, canEdit, busy, edit, runUndo, remove, nudge, add,
    signature, changed, total, button, make,
  };
}

export type HighlightEditorState = ReturnType<typeof useHighlightEditor>;

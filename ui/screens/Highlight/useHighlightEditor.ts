// What the highlight editor does: the scenes of the made highlight, edits with undo, the
// look and Make, and its keys.
import { startTransition, useCallback, useEffect, useMemo, useRef, useState } from "react";
import * as cutCommands from "../../commands/cuts";
import { errorText } from "../../core/format";
import { useShortcuts, useStore, useUndoPress } from "../../core/hooks";
import { moving, type Binding } from "../../core/shortcuts";
import { useStyle } from "../../stores/clipStyle";
import { useOpenProject } from "../../stores/useOpenProject";
import { useMediaPreparation, usePreviewFailure } from "../../widgets/media/hooks";
import { UndoStack } from "../../stores/undo";
import { inHighlight, nudgedEnd, scenesOf, selectedScene, selectedScenes, setAside, type Mode, type Scene } from "./highlightEditor";
import { runEdit, type Edit } from "./highlightEdits";
import { useHighlightLook } from "./useHighlightLook";
import { useHighlightMake } from "./useHighlightMake";
import { useHighlightResults } from "./useHighlightResults";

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

  const { results, loadError, dismissLoadError, load, open } = useHighlightResults(fileHash, runId, runningHere);
  const [error, setError] = useState<string | null>(null);
  const [adding, setAdding] = useState(false);
  const [scrubAt, setScrubAt] = useState<number | null>(null);
  // A look through the video follows the pointer as a transition: the editor is drawn again in
  // slices between the pointer's moves, and a move not yet drawn gives way to the next.
  const lookAt = useCallback((time: number) => startTransition(() => setScrubAt(time)), []);
  const [chosen, setChosen] = useState(() => selectedScenes.get(fileHash));
  const { look, changeLook, made, setMade, sheetOpen, setSheetOpen } = useHighlightLook(fileHash, answers, open);

  const undo = useMemo(() => new UndoStack(), []);
  const undoKey = results?.runId == null ? null : `${fileHash}:${results.runId}`;
  useEffect(() => undo.follow(undoKey), [undo, undoKey]);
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
      selectedScenes.set(fileHash, key);
      setChosen(key);
      setScrubAt(null);
    },
    [fileHash],
  );

  const lengthS = media?.durationS || timeline.durationS || places.info?.durationS || 0;
  const busy = run.running || run.busyJob !== null || run.preparing !== null || job?.running === true;
  const { making, signature, changed, total, button, make } = useHighlightMake({
    fileHash, paths, answers, settings, videoName, results, kept, look, made, setMade, style, busy, lengthS, load, setError,
  });
  const canEdit = !making && !runningHere;

  const edit = async (what: Edit) => {
    if (!canEdit) return;
    setError(null);
    // The run the edit is made on: when another run or video is shown by the time it answers,
    // its undo and its selection are not put on that one's.
    const on = undoKey;
    try {
      const done = await runEdit(what, cutCommands);
      if (!undo.follows(on)) return;
      if (done.undo) undo.push(done.undo);
      if (done.select) select(done.select);
    } catch (failed) {
      if (undo.follows(on)) setError(errorText(failed));
    }
    await load();
  };

  const runUndo = useCallback(async () => {
    if (!undo.newest() || undo.get().running) return;
    setError(null);
    const failed = await undo.undo();
    if (failed) setError(errorText(failed));
    void load();
  }, [undo, load]);

  useUndoPress(runUndo);

  const remove = (s: Scene) => void edit({ kind: "remove", scene: s, runId: results?.runId ?? null });
  const nudge = (s: Scene, delta: number) => {
    const end = nudgedEnd(s, delta, lengthS);
    if (end !== null) void edit({ kind: "trim", scene: s, startS: s.startS, endS: end });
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
    results, loadError, dismissLoadError, load, error, setError, adding, setAdding, scrubAt, setScrubAt, lookAt, look, changeLook, sheetOpen, setSheetOpen,
    undo, undoState, segments, scenes, kept, aside, scene, select, lengthS, canEdit, edit, runUndo, remove, nudge, add,
    signature, changed, total, button, make,
  };
}

export type HighlightEditorState = ReturnType<typeof useHighlightEditor>;

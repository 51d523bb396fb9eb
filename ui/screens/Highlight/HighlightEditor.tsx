// The Highlight and Stills tabs of Keep: the scenes of a made highlight removed, restored,
// trimmed, replaced and added with undo, its look changed and the highlight made again;
// the run's stills kept, dropped or swapped.
import { useCallback, useEffect, useMemo, useRef, useState } from "react";
import * as cutCommands from "../../commands/cuts";
import * as libraryCommands from "../../commands/library";
import * as settingsCommands from "../../commands/settings";
import { errorText, timecode } from "../../core/format";
import { useShortcuts, useStore, useUndoPress } from "../../core/hooks";
import { undoKeyLabel, type Binding } from "../../core/shortcuts";
import { clipStyleStore, shapeAspect, useStyle } from "../../stores/clipStyle";
import { makeCuts, updateAnswers } from "../../stores/projectAnswers";
import { aiOn as aiOnOf } from "../../stores/settings";
import { fitLength, makesCut } from "../../stores/vocabulary";
import { useMediaPreparation, usePreviewFailure } from "../../widgets/media/hooks";
import { WholeVideoTimeline } from "../../widgets/review/WholeVideoTimeline";
import { useAppStores } from "../../stores/appStores";
import { UndoStack } from "../Keep/keepClips";
import { videoNameOf } from "../Keep/making";
import { useAnswers } from "../../stores/useAnswers";
import {
  brandSignature, BUSY_TITLE, canShorten, clickStretch, dragStretch, emptyView, heading, inHighlight, lengthLine, lookChanged, lookSummary, neverListened,
  makeButton, nudgedEnd, remake, onlyMineOffered, readResults, runEdit, sceneMeta, scenesOf, selectedScene, selectedScenes, setAside,
  sceneWords, setAsideLine, startingLook, totalLength, withPictureCaptions, type Edit, type Look, type Mode, type ResultsView, type Scene,
} from "./highlightEditor";
import { HighlightEditSheet } from "./HighlightEditSheet";
import { ScenePlayer } from "./ScenePlayer";
import { StillsTab } from "./StillsTab";

export interface HighlightEditorProps {
  mode: Mode;
  paths: string[];
  /** Present when the project has clips: goes back to them. */
  onClips?: () => void;
}

export function HighlightEditor({ mode, paths, onClips }: HighlightEditorProps) {
  const stores = useAppStores();
  const places = useStore(stores.places);
  const run = useStore(stores.run);
  const job = useStore(stores.clipJobs);
  const settings = useStore(stores.settings);
  const timeline = places.project!;
  const fileHash = timeline.fileHash;
  const answers = useAnswers(fileHash);
  const style = useStyle();
  const media = useMediaPreparation(fileHash, paths);
  const failure = usePreviewFailure(fileHash);
  const runId = places.selectedRunId;
  const runningHere = run.running && run.job?.fileHash === fileHash;
  const runError = run.job?.fileHash === fileHash && !run.running ? run.error : null;

  const [results, setResults] = useState<ResultsView | null>(null);
  const [loadError, setLoadError] = useState<string | null>(null);
  const [error, setError] = useState<string | null>(null);
  const [making, setMaking] = useState(false);
  const [adding, setAdding] = useState(false);
  const [scrubAt, setScrubAt] = useState<number | null>(null);
  const [chosen, setChosen] = useState(() => selectedScenes.get(fileHash));
  const open = useRef(fileHash);
  open.current = fileHash;

  const load = useCallback(async () => {
    const hash = fileHash;
    try {
      const next = readResults(await libraryCommands.results(hash, runId));
      if (open.current !== hash) return;
      setResults(next);
      setLoadError(null);
    } catch (failed) {
      if (open.current === hash) setLoadError(errorText(failed));
    }
  }, [fileHash, runId]);

  // Read on opening, for another run, and whenever a run of this video starts or stops.
  useEffect(() => void load(), [load, runningHere]);

  // The look: reset for each video, captions in the picture applied when no look is stored.
  const start = useMemo(() => startingLook(answers), [fileHash]); // eslint-disable-line react-hooks/exhaustive-deps
  const [look, setLook] = useState<Look>(start);
  const [made, setMade] = useState<Look>(start);
  const [sheetOpen, setSheetOpen] = useState(false);
  useEffect(() => {
    setLook(start);
    setMade(start);
    setSheetOpen(false);
    if (answers?.cutLook) return;
    const hash = fileHash;
    settingsCommands
      .settings()
      .then((s) => {
        if (open.current !== hash) return;
        const on = s?.advanced?.captions === true;
        const next = withPictureCaptions(start, on, s?.clipStyle?.captions);
        setLook(next);
        setMade(next);
      })
      .catch(() => undefined);
  }, [fileHash]); // eslint-disable-line react-hooks/exhaustive-deps

  const undo = useMemo(() => new UndoStack(), []);
  const undoKey = results?.runId == null ? null : `${fileHash}:${results.runId}`;
  useEffect(() => undo.follow(undoKey), [undo, undoKey]);
  const undoState = useStore(undo);

  const segments = timeline.segments ?? [];
  const scenes = useMemo(() => (results ? scenesOf(results, segments) : []), [results, segments]);
  const kept = useMemo(() => inHighlight(scenes), [scenes]);
  const aside = useMemo(() => setAside(scenes), [scenes]);
  const scene = selectedScene(chosen, kept);
  const select = (key: string) => {
    selectedScenes.set(fileHash, key);
    setChosen(key);
  };

  const lengthS = media?.durationS || timeline.durationS || places.info?.durationS || 0;
  const busy = run.running || run.busyJob !== null || run.preparing !== null || job?.running === true;
  const canEdit = !making && !runningHere;

  const edit = async (what: Edit) => {
    if (!canEdit) return;
    setError(null);
    try {
      const done = await runEdit(what, cutCommands);
      if (done.undo) undo.push(done.undo);
      if (done.select) select(done.select);
    } catch (failed) {
      setError(errorText(failed));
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
    void edit({ kind: "add", runId: results.runId, ...stretch });
  };

  // The look and Make.
  const signature = brandSignature(style);
  const changed = lookChanged(look, made, answers?.cutLookKit, signature);
  const total = totalLength(kept);
  const neverWritten = !!results && results.runId !== null && !results.cutPath && !!answers && makesCut(answers.make);
  const button = makeButton({ needsRecut: results?.needsRecut === true, changed, neverWritten, making, busy, scenes: kept.length, totalS: total });
  const videoName = videoNameOf(places.nameOverrides?.[fileHash] ?? null, paths);

  const make = async () => {
    if (!results || results.runId === null) return;
    if (neverWritten && answers) {
      setMaking(true);
      await makeCuts(fileHash, paths, { ...answers, cutLength: fitLength(answers.cutLength, lengthS) }, aiOnOf(settings), stores.run, videoName);
      setMaking(false);
      void load();
      return;
    }
    setMaking(true);
    setError(null);
    stores.run.setBusyJob(BUSY_TITLE);
    // A remake that was cancelled or gave way is no failure: the screen just reloads.
    const { made: ok, error: problem } = await remake(() => cutCommands.recut(results.runId!, changed ? look : null, clipStyleStore.kitForCommands()));
    stores.run.setBusyJob(null);
    setMaking(false);
    if (ok) {
      if (changed) {
        updateAnswers(fileHash, { cutLook: look, cutLookKit: signature, cutShape: look.shape });
        setMade(look);
      }
      stores.places.showFace("results");
      return;
    }
    if (problem) setError(problem);
    void load();
  };

  // Keys.
  const step = (by: 1 | -1) => {
    if (!scene) return;
    const next = kept[Math.min(kept.length - 1, Math.max(0, kept.indexOf(scene) + by))];
    if (next) select(next.key);
  };
  const bindings: Binding[] =
    mode === "cut" && results?.runId != null
      ? [
          { key: "arrowright", does: "go to the next scene", run: () => step(1) },
          { key: "arrowleft", does: "go to the scene before", run: () => step(-1) },
          { key: "delete", does: "remove the scene", run: () => scene && remove(scene) },
          { key: "backspace", does: "remove the scene", run: () => scene && remove(scene) },
          { key: "escape", does: "close what is open", run: () => (sheetOpen ? setSheetOpen(false) : setAdding(false)) },
        ]
      : [];
  useShortcuts("Keep the highlight", bindings);

  if (!results) {
    return (
      <section data-screen="highlight" className="flex flex-col gap-3 px-10 py-6">
        <h1 className="font-display text-4xl">{mode === "cut" ? "Highlight" : "Stills"}</h1>
        {loadError && <p role="alert" className="text-sm text-red-500">{loadError}</p>}
      </section>
    );
  }

  if (results.runId === null) {
    const face = emptyView({ mode, running: runningHere, error: runError, clips: !!onClips });
    return (
      <section data-screen="highlight" className="flex flex-col items-start gap-2 px-10 py-6">
        <h1 className="font-display text-4xl">{face.heading}</h1>
        <h2 className="text-xl font-semibold">{face.title}</h2>
        <p className="opacity-70">{face.line}</p>
        {face.button && (
          <button type="button" onClick={() => (onClips ? onClips() : stores.places.showFace("setup"))} className="rounded-xl bg-accent px-4 py-2 font-semibold text-ground">
            {face.button}
          </button>
        )}
      </section>
    );
  }

  if (mode === "stills") {
    return <StillsTab results={results} lengthS={lengthS} peaks={media?.peaks?.map((v) => v ?? 0) ?? null} reload={load} onMade={() => stores.places.showFace("results")} />;
  }

  const sourceAspect = places.info ? (places.info.displayWidth || places.info.width) / Math.max(1, places.info.displayHeight || places.info.height) : 16 / 9;
  const length = lengthLine(total, results.askedSeconds);
  const kits = clipStyleStore.kitList();
  const kitName = kits.kits.find((k) => k.id === clipStyleStore.currentKit())?.name ?? "";
  const newest = undo.newest();
  const status = runningHere ? "Making the highlight…" : error ?? (runError ? `The highlight could not be made. ${runError}` : null);

  return (
    <section data-screen="highlight" className="flex min-h-[calc(100vh-9rem)] flex-col gap-3 py-4">
      <div className="flex items-center gap-4 px-10">
        <h1 data-testid="highlight-heading" className="font-display text-4xl">
          {heading(kept.length)}
        </h1>
        {newest && (
          <button type="button" data-testid="undo" title={undoKeyLabel()} disabled={!canEdit} onClick={() => void runUndo()} className="rounded-full border border-line px-3 py-1 text-sm">
            Undo {newest.label}
          </button>
        )}
        {undoState.running && <span className="text-xs opacity-60">…</span>}
        {onlyMineOffered(kept) && (
          <button type="button" disabled={!canEdit} onClick={() => void edit({ kind: "onlyMine", scenes: kept })} className="rounded-full border border-line px-3 py-1 text-sm">
            Only my moments
          </button>
        )}
      </div>
      {status && (
        <p data-testid="highlight-status" role={runningHere ? undefined : "alert"} className={`flex items-center gap-3 px-10 text-sm ${runningHere ? "opacity-70" : "text-red-500"}`}>
          {status}
          {!runningHere && (
            <button
              type="button"
              onClick={() => {
                setError(null);
                if (runError) stores.run.reset();
              }}
              className="rounded-full border border-line px-3 py-0.5"
            >
              Dismiss
            </button>
          )}
        </p>
      )}
      <div className="flex min-h-0 flex-1 gap-6 px-10">
        <ScenePlayer
          proxyPath={media?.proxyPath ?? null}
          strip={media?.strip ?? null}
          stripPath={media?.stripPath ?? null}
          failure={failure}
          scene={scene}
          kept={kept}
          select={select}
          scrubAt={scrubAt}
          endScrub={() => setScrubAt(null)}
          aspect={shapeAspect(look.shape, sourceAspect)}
          sourceAspect={sourceAspect}
          fit={look.frame === "fit"}
        />
        <aside data-testid="scene-panel" className="flex w-80 shrink-0 flex-col gap-3 rounded-2xl border border-line p-5">
          {scene ? (
            <>
              <p data-testid="scene-meta" className="font-mono text-xs opacity-70">
                {sceneMeta(scene)}
              </p>
              <h2 data-testid="scene-title" className="text-lg font-semibold">
                {scene.title}
              </h2>
              <div className="flex flex-wrap gap-2">
                <button type="button" disabled={!canEdit || !canShorten(scene)} onClick={() => nudge(scene, -1)} className="rounded-full border border-line px-3 py-1 text-sm disabled:opacity-40">
                  −1s
                </button>
                <button type="button" disabled={!canEdit} onClick={() => nudge(scene, 1)} className="rounded-full border border-line px-3 py-1 text-sm disabled:opacity-40">
                  +1s
                </button>
                {!scene.mine && (
                  <button type="button" title="Swap it for Tovu's next best moment" disabled={!canEdit} onClick={() => void edit({ kind: "replace", scene })} className="rounded-full border border-line px-3 py-1 text-sm disabled:opacity-40">
                    Replace
                  </button>
                )}
                <button type="button" disabled={!canEdit} onClick={() => remove(scene)} className="rounded-full border border-line px-3 py-1 text-sm disabled:opacity-40">
                  Remove
                </button>
              </div>
            </>
          ) : (
            <>
              <h2 className="text-lg font-semibold">Add a scene to start</h2>
              <p className="text-sm opacity-70">Press a + in the row below, or click the whole video.</p>
            </>
          )}
          <button
            type="button"
            data-testid="look-button"
            aria-expanded={sheetOpen}
            onClick={() => setSheetOpen((o) => !o)}
            className="mt-auto rounded-xl border border-line px-4 py-2 text-left"
          >
            <span className="block font-semibold">Captions, shape, logo and music</span>
            <span data-testid="look-summary" className="block text-xs opacity-70">
              {lookSummary(look, changed)}
            </span>
          </button>
        </aside>
      </div>
      <div className="flex flex-col gap-2 px-10">
        <div className="flex items-center gap-3 font-mono text-xs">
          <span title="The scenes play in the order they were filmed" className="opacity-70">
            The highlight
          </span>
          <span data-testid="highlight-length" className={length.over ? "text-[#ff8a7a]" : "opacity-70"}>
            {length.text}
          </span>
        </div>
        <div className="flex items-stretch gap-1">
          <div className={`flex h-12 min-w-0 flex-1 gap-1 rounded-lg p-1 ${length.over ? "bg-[#ff8a7a]/30" : "bg-line"}`}>
            {kept.map((s, i) => (
              <button
                key={s.key}
                type="button"
                data-scene={s.key}
                aria-pressed={s === scene}
                title={`Scene ${i + 1}: ${s.title}`}
                onClick={() => select(s.key)}
                className={`min-w-[28px] truncate rounded px-2 text-left text-xs ${s === scene ? "bg-accent text-ground" : "bg-ground"} ${s.mine ? "border-2 border-dashed border-accent" : ""}`}
                style={{ flexGrow: Math.max(0.1, s.endS - s.startS) }}
              >
                {s.title}
              </button>
            ))}
          </div>
          <button type="button" aria-label="Add a scene" title="Add a scene" disabled={!canEdit} onClick={() => setAdding((a) => !a)} className="w-12 rounded-lg border border-line text-xl disabled:opacity-40">
            +
          </button>
        </div>
        {adding && (
          <div data-testid="add-panel" className="flex flex-col gap-2 rounded-xl border border-line p-3">
            {aside.length ? (
              <div className="flex flex-wrap gap-2">
                {aside.map((s) => (
                  <button key={s.key} type="button" disabled={!canEdit} onClick={() => {
                    setAdding(false);
                    void edit({ kind: "restore", scene: s });
                  }} className="flex flex-col rounded-lg border border-line px-3 py-1 text-left text-sm">
                    <span className="font-semibold">{s.title}</span>
                    <span className="font-mono text-xs opacity-70">{setAsideLine(s)}</span>
                  </button>
                ))}
              </div>
            ) : (
              <p className="text-sm opacity-70">Every moment Tovu found is in the highlight. Click the whole video below to add one of your own.</p>
            )}
            <button type="button" onClick={() => setAdding(false)} className="self-start rounded-full border border-line px-3 py-0.5 text-sm">
              Cancel
            </button>
          </div>
        )}
        <WholeVideoTimeline
          lengthS={lengthS}
          peaks={media?.peaks?.map((v) => v ?? 0) ?? null}
          waiting={!media?.peaks?.length && !media?.ready}
          note="Green is in the highlight · drag to add a stretch · right-drag to look through"
          blocks={[...kept, ...aside].map((s) => ({
            key: s.key,
            start: s.startS,
            end: s.endS,
            decision: s.kept ? "kept" : "dropped",
            on: s === scene,
            title: `${s.title}, at ${timecode(s.startS)}`,
            select: () => (s.kept ? select(s.key) : void edit({ kind: "restore", scene: s })),
          }))}
          add={canEdit ? (t) => add(clickStretch(t, lengthS)) : undefined}
          addRange={canEdit ? (a, b) => add(dragStretch(a, b, lengthS)) : undefined}
          scrub={setScrubAt}
          scrubAt={scrubAt}
          make={runningHere ? null : { label: button.label, sub: button.sub, title: button.title, disabled: button.disabled, run: button.goes === "made" ? () => stores.places.showFace("results") : () => void make() }}
        />
      </div>
      {sheetOpen && (
        <HighlightEditSheet
          look={look}
          setLook={setLook}
          changed={changed}
          totalS={total}
          scenes={kept.length}
          style={style}
          words={sceneWords(scene, segments)}
          unheard={neverListened(!!onClips, segments)}
          sourceAspect={sourceAspect}
          kitName={kitName}
          close={() => setSheetOpen(false)}
        />
      )}
    </section>
  );
}

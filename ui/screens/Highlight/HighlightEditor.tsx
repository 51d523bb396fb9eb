// The Highlight and Stills tabs of Keep: the scenes of a made highlight removed, restored,
// trimmed, replaced and added with undo, its look changed and the highlight made again;
// the run's stills kept, dropped or swapped.
import { shapeAspect } from "../../stores/clipStyle";
import { HighlightBar } from "./HighlightBar";
import { HighlightEditSheet } from "./HighlightEditSheet";
import { HighlightEmpty, HighlightLoading } from "./HighlightEmpty";
import { neverListened, sceneWords, type Mode } from "./highlightEditor";
import { ScenePanel } from "./ScenePanel";
import { ScenePlayer } from "./ScenePlayer";
import { SceneRow } from "./SceneRow";
import { StillsTab } from "./StillsTab";
import { useHighlightEditor } from "./useHighlightEditor";

export interface HighlightEditorProps {
  mode: Mode;
  /** Present when the project has clips: goes back to them. */
  onClips?: () => void;
}

export function HighlightEditor({ mode, onClips }: HighlightEditorProps) {
  const h = useHighlightEditor(mode);
  const { stores, sourceAspect, results, loadError, runningHere, runError, lengthS, media, change, failure, scene, kept, select, scrubAt, setScrubAt, look, changeLook } = h;
  const { error, sheetOpen, setSheetOpen, changed, total, style, segments, dismissLoadError } = h;

  if (!results) return <HighlightLoading mode={mode} loadError={loadError} />;
  if (results.runId === null) {
    return <HighlightEmpty mode={mode} running={runningHere} error={runError} loadError={loadError} onClips={onClips} onSetUp={() => stores.places.showFace("setup")} />;
  }

  if (mode === "stills") {
    return (
      <StillsTab results={results} lengthS={lengthS} peaks={media?.peaks ?? null} change={change} loadError={loadError} dismissLoadError={dismissLoadError} onMade={() => stores.places.showFace("results")}
        fileHash={h.fileHash} canEdit={h.canEdit} busy={h.busy} error={error} setError={h.setError} sayFailure={h.editFailed} />
    );
  }

  const { clipStyle } = stores;
  const kits = clipStyle.kitList();
  const kitName = kits.kits.find((k) => k.id === clipStyle.currentKit())?.name ?? "";
  const status = runningHere ? "Making the highlight…" : error ?? loadError ?? (runError ? `The highlight could not be made. ${runError}` : null);

  return (
    <section data-screen="highlight" className="flex min-h-[calc(100vh-9rem)] flex-col gap-3 py-4">
      <HighlightBar h={h} status={status} />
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
        <ScenePanel h={h} />
      </div>
      <SceneRow h={h} />
      {sheetOpen && (
        <HighlightEditSheet
          fileHash={h.fileHash}
          look={look}
          changeLook={changeLook}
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

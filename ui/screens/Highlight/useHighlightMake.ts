// Making the highlight from the editor: the first file of a highlight never written, or a
// remake with the changed look; what the Make button says meanwhile.
import { useStore } from "../../core/hooks";
import * as cutCommands from "../../commands/cuts";
import type { SettingsView } from "../../commands/settings";
import { useAppStores } from "../../stores/appStores";
import type { ClipStyle } from "../../stores/clipStyle";
import { makeCuts, type ProjectAnswers } from "../../stores/projectAnswers";
import { aiOn as aiOnOf } from "../../stores/settings";
import { fitLength, makesCut } from "../../stores/vocabulary";
import { BUSY_TITLE, makeButton, remake, totalLength, type ResultsView, type Scene } from "./highlightEditor";
import { brandSignature, lookChanged, type Look } from "./highlightLook";

export interface HighlightMakeFacts {
  fileHash: string;
  paths: string[];
  answers: ProjectAnswers | null;
  settings: SettingsView | null;
  videoName: string;
  results: ResultsView | null;
  /** The scenes in the highlight. */
  kept: Scene[];
  look: Look;
  made: Look;
  setMade: (look: Look) => void;
  style: ClipStyle;
  /** The engine or a clip job is busy with something. */
  busy: boolean;
  lengthS: number;
  load: () => Promise<void>;
  /** Work that reads the highlight, sent once the edits asked before it are written. */
  after: <T>(work: () => Promise<T>) => Promise<T>;
  setError: (text: string | null) => void;
  /** Says a make's failure: here while the editor is up, else when it is next shown. */
  failed: (text: string) => void;
}

/** The video's make on its way, kept in the drafts: the editor shown again meanwhile still holds its scenes. */
const MAKING = "highlight-make";

export function useHighlightMake(f: HighlightMakeFacts) {
  const { fileHash, paths, answers, settings, videoName, results, kept, look, made, setMade, style, busy, lengthS, load, after, setError, failed } = f;
  const stores = useAppStores();
  useStore(stores.drafts);
  const making = stores.drafts.of<boolean>(MAKING, fileHash) === true;
  // A make ends on the video it was asked for, whichever is open by then.
  const setMaking = (on: boolean) => stores.drafts.change<boolean>(MAKING, fileHash, () => (on ? true : undefined));
  const signature = brandSignature(style);
  const changed = lookChanged(look, made, answers?.cutLookKit, signature);
  const total = totalLength(kept);
  const neverWritten = !!results && results.runId !== null && !results.cutPath && !!answers && makesCut(answers.make);
  const button = makeButton({ needsRecut: results?.needsRecut === true, changed, neverWritten, making, busy, scenes: kept.length, totalS: total });

  const make = async () => {
    if (!results || results.runId === null) return;
    if (neverWritten && answers) {
      setMaking(true);
      await makeCuts(fileHash, paths, { ...answers, cutLength: fitLength(answers.cutLength, lengthS) }, aiOnOf(settings), stores, videoName);
      setMaking(false);
      void load();
      return;
    }
    setMaking(true);
    setError(null);
    stores.run.setBusyJob(BUSY_TITLE);
    // A remake that was cancelled or gave way is no failure: the screen just reloads.
    const { made: ok, error: problem } = await remake(() => after(() => cutCommands.recut(results.runId!, changed ? look : null, stores.clipStyle.kitForCommands(fileHash))));
    stores.run.setBusyJob(null);
    setMaking(false);
    if (ok) {
      if (changed) {
        stores.answers.change(fileHash, { cutLook: look, cutLookKit: signature, cutShape: look.shape });
        setMade(look);
      }
      stores.places.showFaceOf(fileHash, "results");
      return;
    }
    if (problem) failed(problem);
    void load();
  };


  return { making, signature, changed, total, button, make };
}

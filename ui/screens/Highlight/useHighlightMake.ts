// Making the highlight from the editor: the first file of a highlight never written, or a
// remake with the changed look; what the Make button says meanwhile.
import * as cutCommands from "../../commands/cuts";
import type { SettingsView } from "../../commands/settings";
import { useStore } from "../../core/hooks";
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
  /** Stores the look just made in the answers, with the brand it was made with. */
  storeMade: (look: Look, brand: string) => void;
  style: ClipStyle;
  /** The engine or a clip job is busy with something. */
  busy: boolean;
  lengthS: number;
  load: () => Promise<void>;
  /** Work that reads the highlight, sent once the edits asked before it are written. */
  after: <T>(work: () => Promise<T>) => Promise<T>;
  setError: (text: string | null) => void;
  /** Says a failure here, or on return when the user has left the editor by then. */
  sayFailure: (failure: unknown) => void;
}

export function useHighlightMake(f: HighlightMakeFacts) {
  const { fileHash, paths, answers, settings, videoName, results, kept, look, made, storeMade, style, busy, lengthS, load, after, setError, sayFailure } = f;
  const stores = useAppStores();
  // A make on its way is the video's, not the tab's: a look at another tab and back finds it.
  const making = useStore(stores.pages)[fileHash]?.making === true;
  const setMaking = (on: boolean) => stores.pages.change(fileHash, { making: on });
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
    stores.run.setBusyJob(BUSY_TITLE, fileHash);
    // The remake carries its video's run, look and kit: whatever is open when it ends, it acts on this video alone.
    const runId = results.runId;
    const asked = changed ? look : null;
    const kit = stores.clipStyle.kitFor(fileHash);
    // The look asked is the user's newest word on the highlight's look and shape, over a pick
    // made before on Set up; stored once it is made.
    const takeBack = asked ? stores.answers.word(fileHash, { cutLook: asked, cutShape: asked.shape }) : () => undefined;
    // A remake that was cancelled or gave way is no failure: the screen just reloads.
    const { made: ok, error: problem } = await remake(() => after(() => cutCommands.recut(runId, asked, kit)));
    stores.run.setBusyJob(null);
    setMaking(false);
    if (ok) {
      if (asked) storeMade(asked, signature);
      stores.places.showFaceOf(fileHash, "results");
      return;
    }
    takeBack();
    if (problem) sayFailure(problem);
    void load();
  };

  return { making, signature, changed, total, button, make };
}

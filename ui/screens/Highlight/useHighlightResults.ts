// The made highlight's results as the highlight editor reads them: on opening, for another
// run, and whenever a run of the video starts or stops. An answer for a video no longer
// open, or for a run no longer asked for, is dropped.
import { useCallback, useEffect, useRef, useState } from "react";
import * as libraryCommands from "../../commands/library";
import { errorText } from "../../core/format";
import { readResults, type ResultsView } from "./highlightEditor";

export function useHighlightResults(fileHash: string, runId: number | null, runningHere: boolean) {
  const [results, setResults] = useState<ResultsView | null>(null);
  const [loadError, setLoadError] = useState<string | null>(null);
  const open = useRef(fileHash);
  open.current = fileHash;
  const asked = useRef(runId);
  asked.current = runId;

  const load = useCallback(async () => {
    const hash = fileHash;
    // An answer for another video, or for a run no longer asked for, is dropped.
    const here = () => open.current === hash && asked.current === runId;
    try {
      const next = readResults(await libraryCommands.results(hash, runId));
      if (!here()) return;
      setResults(next);
      setLoadError(null);
    } catch (failed) {
      if (here()) setLoadError(errorText(failed));
    }
  }, [fileHash, runId]);

  // Read on opening, for another run, and whenever a run of this video starts or stops.
  useEffect(() => void load(), [load, runningHere]);
  const dismissLoadError = useCallback(() => setLoadError(null), []);

  return { results, loadError, dismissLoadError, load, open };
}

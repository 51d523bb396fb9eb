// The made highlight's results as the highlight editor reads them: on opening, for another
// run, and whenever a run of the video starts or stops. An answer for a video no longer
// open is dropped.
import { useCallback, useEffect, useRef, useState } from "react";
import * as libraryCommands from "../../commands/library";
import { errorText } from "../../core/format";
import { readResults, type ResultsView } from "./highlightEditor";

export function useHighlightResults(fileHash: string, runId: number | null, runningHere: boolean) {
  const [results, setResults] = useState<ResultsView | null>(null);
  const [loadError, setLoadError] = useState<string | null>(null);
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

  return { results, loadError, load, open };
}

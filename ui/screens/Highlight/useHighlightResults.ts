// The made highlight's results as the highlight editor reads them: on opening, for another
// run, and whenever a run of the video starts or stops. Every read and every change of the
// run's highlight (its scenes, its stills) goes through the run's line: one at a time, each
// change worked out on the results as the changes before it left them, and only the newest
// answer shown. Another video or run is another line, so an answer for one no longer asked
// for is never shown.
import { useCallback, useEffect, useMemo, useRef, useState } from "react";
import * as libraryCommands from "../../commands/library";
import { highlightKey } from "../../commands/stored";
import { errorText } from "../../core/format";
import { useStore } from "../../core/hooks";
import { useAppStores } from "../../stores/appStores";
import { highlightRunOf } from "../../stores/projectRules";
import { readResults, type ResultsView } from "./highlightEditor";

export function useHighlightResults(fileHash: string, runId: number | null, runningHere: boolean, highlight = false) {
  const { lines } = useAppStores();
  // The page's one line of the video's highlights, which Made reads after too.
  const line = useMemo(() => lines.of<ResultsView>(highlightKey(fileHash)), [lines, fileHash]);
  const shown = useStore(line) ?? null;
  // The line holds the run read last: another run's results are not this run's, nor, on the
  // Highlight tab, a run of stills alone read by the Stills tab.
  const ours = !shown || !highlight || shown.runId === null || highlightRunOf(shown, runId) === shown.runId;
  const results = shown && ours && (runId === null || shown.runId === null || shown.runId === runId) ? shown : null;
  const [loadError, setLoadError] = useState<string | null>(null);
  const shownLine = useRef(line);
  shownLine.current = line;

  // With no run chosen the highlight is the project's: a newer run of stills alone leaves it on
  // the run that wrote it, which is read instead.
  const fetch = useCallback(async () => {
    const newest = await libraryCommands.results(fileHash, runId);
    const wrote = highlightRunOf(newest, runId);
    const own = !highlight || wrote === null || wrote === newest.runId;
    return readResults(own ? newest : await libraryCommands.results(fileHash, wrote));
  }, [fileHash, runId, highlight]);

  const load = useCallback(async () => {
    try {
      await line.read(fetch);
      if (shownLine.current === line) setLoadError(null);
    } catch (failed) {
      if (shownLine.current === line) setLoadError(errorText(failed));
    }
  }, [line, fetch]);

  /**
   * A change of the run's highlight: `work` runs once the changes before it have answered, on
   * the results they left, and the results are read again after it, a failure too (which is
   * passed on).
   */
  const change = useCallback(
    (work: (now: ResultsView | undefined) => Promise<unknown>) =>
      line
        .save(async (now) => {
          await work(now);
          return fetch();
        })
        .catch((failure) => {
          void load();
          throw failure;
        }),
    [line, fetch, load],
  );

  /** Work that reads the highlight (a make): it goes out once every change asked before it is written. */
  const after = useCallback(<T,>(work: () => Promise<T>) => line.after(work), [line]);

  // Read on opening, for another run, and whenever a run of this video starts or stops.
  useEffect(() => void load(), [load, runningHere]);
  const dismissLoadError = useCallback(() => setLoadError(null), []);

  return { results, loadError, dismissLoadError, load, change, after };
}

// Previews of the clips (posters and words): made once per video while the interface runs,
// tried again after a yield, and once more when a poster's file turns out missing.
import { useCallback, useEffect, useState } from "react";
import * as clipCommands from "../../commands/clips";
import { errorText } from "../../core/format";
import { needsPreview, previewAttempts } from "./keepClips";
import { type FoundClips } from "../../stores/foundClips";

export function useKeepPreviews(fileHash: string, paths: string[], view: FoundClips | null, canWork: boolean, load: () => Promise<void>) {
  const [posterGone, setPosterGone] = useState(false);
  useEffect(() => {
    if (!view || !canWork) return;
    if (!needsPreview(view.clips) && !posterGone) return;
    const key = posterGone ? `${fileHash}:poster` : fileHash;
    if (!previewAttempts.begin(key)) return;
    clipCommands
      .clipPreviews(paths)
      .then((outcome) => {
        previewAttempts.end(key, outcome.ok, outcome.detail);
        if (outcome.ok) void load();
      })
      .catch((failure) => previewAttempts.end(key, false, errorText(failure)));
  }, [view, canWork, posterGone, fileHash, paths, load]);
  return useCallback(() => setPosterGone(true), []);
}

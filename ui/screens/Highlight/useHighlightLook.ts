// The look of the highlight being edited: reset for each video, with captions in the
// picture applied when the answers hold no look; the look last made beside it.
import { useEffect, useMemo, useState, type MutableRefObject } from "react";
import * as settingsCommands from "../../commands/settings";
import type { ProjectAnswers } from "../../stores/projectAnswers";
import { startingLook, withPictureCaptions, type Look } from "./highlightLook";

export function useHighlightLook(fileHash: string, answers: ProjectAnswers | null, open: MutableRefObject<string>) {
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

  return { look, setLook, made, setMade, sheetOpen, setSheetOpen };
}

// The look of the highlight being edited: reset for each video, with captions in the
// picture applied when the answers hold no look; the look last made beside it.
import { useCallback, useEffect, useMemo, useRef, useState, type MutableRefObject } from "react";
import { useAppStores } from "../../stores/appStores";
import type { ProjectAnswers } from "../../stores/projectAnswers";
import { startingLook, withPictureCaptions, type Look } from "./highlightLook";

/** A change of the look: the fields it changes, or how to make them from the look as it is. */
export type LookChange = Partial<Look> | ((now: Look) => Partial<Look>);

export function useHighlightLook(fileHash: string, answers: ProjectAnswers | null, open: MutableRefObject<string>) {
  const { settings } = useAppStores();
  const start = useMemo(() => startingLook(answers), [fileHash]); // eslint-disable-line react-hooks/exhaustive-deps
  const [look, setShownLook] = useState<Look>(start);
  const [made, setMade] = useState<Look>(start);
  const [sheetOpen, setSheetOpen] = useState(false);
  // The fields of the look the user has changed since it was reset: the settings' answer,
  // which can land after the user has been at the sheet, leaves them as the user set them.
  const changedByUser = useRef(new Set<keyof Look>());
  // A change of the sheet lands on the look as it is then (given as the fields it changes, or
  // made from the look then), so a track added or removed late leaves what was changed
  // meanwhile; one made on another video's look is dropped.
  const changeLook = useCallback(
    (asked: LookChange) => {
      if (open.current !== fileHash) return;
      setShownLook((now) => {
        const change = typeof asked === "function" ? asked(now) : asked;
        for (const key of Object.keys(change) as (keyof Look)[]) {
          if (JSON.stringify(change[key]) !== JSON.stringify(now[key])) changedByUser.current.add(key);
        }
        return { ...now, ...change };
      });
    },
    [fileHash], // eslint-disable-line react-hooks/exhaustive-deps
  );
  useEffect(() => {
    changedByUser.current.clear();
    setShownLook(start);
    setMade(start);
    setSheetOpen(false);
    if (answers?.cutLook) return;
    const hash = fileHash;
    // Through the settings' own reading: after the saves on their way, the newest shown.
    settings
      .reread()
      .then(() => settings.get())
      .then((s) => {
        if (open.current !== hash) return;
        const on = s?.advanced?.captions === true;
        const loaded = withPictureCaptions(start, on, s?.clipStyle?.captions);
        setShownLook((now) => ({ ...loaded, ...Object.fromEntries(Array.from(changedByUser.current, (key) => [key, now[key]])) }));
        setMade(loaded);
      })
      .catch(() => undefined);
  }, [fileHash]); // eslint-disable-line react-hooks/exhaustive-deps

  return { look, changeLook, made, setMade, sheetOpen, setSheetOpen };
}

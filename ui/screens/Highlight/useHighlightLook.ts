// The look of the highlight being edited: kept by the video in the app's drafts, so a look at
// the stills or another face and back finds it as the user left it; started from the answers,
// with captions in the picture applied when the answers hold no look; the look last made beside it.
import { useCallback, useEffect, useMemo, useState, type MutableRefObject } from "react";
import { useStore } from "../../core/hooks";
import { useAppStores } from "../../stores/appStores";
import type { ProjectAnswers } from "../../stores/projectAnswers";
import { startingLook, withPictureCaptions, type Look } from "./highlightLook";

/** A change of the look: the fields it changes, or how to make them from the look as it is. */
export type LookChange = Partial<Look> | ((now: Look) => Partial<Look>);

interface LookDraft {
  /** The look the answers gave when the draft was started: other answers start it afresh. */
  base: string;
  look: Look;
  made: Look;
  /** The fields the user has changed since: the settings' answer, which can land after the user has been at the sheet, leaves them as the user set them. */
  changed: (keyof Look)[];
}

const LOOK = "highlight-look";

export function useHighlightLook(fileHash: string, answers: ProjectAnswers | null, open: MutableRefObject<string>) {
  const { settings, drafts } = useAppStores();
  useStore(drafts);
  const fresh = startingLook(answers);
  const base = JSON.stringify(fresh);
  const start = useMemo(() => fresh, [base]); // eslint-disable-line react-hooks/exhaustive-deps
  const draft = drafts.of<LookDraft>(LOOK, fileHash);
  const current = draft?.base === base ? draft : null;
  const look = current?.look ?? start;
  const made = current?.made ?? start;
  const [sheetOpen, setSheetOpen] = useState(false);

  // A change of the sheet lands on the look as it is then (given as the fields it changes, or
  // made from the look then), so a track added or removed late leaves what was changed
  // meanwhile; one made on another video's look is dropped.
  const changeLook = useCallback(
    (asked: LookChange) => {
      if (open.current !== fileHash) return;
      drafts.change<LookDraft>(LOOK, fileHash, (now) => {
        const from = now?.base === base ? now : { base, look: start, made: start, changed: [] };
        const change = typeof asked === "function" ? asked(from.look) : asked;
        const changed = new Set(from.changed);
        for (const key of Object.keys(change) as (keyof Look)[]) {
          if (JSON.stringify(change[key]) !== JSON.stringify(from.look[key])) changed.add(key);
        }
        return { ...from, look: { ...from.look, ...change }, changed: Array.from(changed) };
      });
    },
    [fileHash, base], // eslint-disable-line react-hooks/exhaustive-deps
  );
  const setMade = useCallback(
    (look: Look) => drafts.change<LookDraft>(LOOK, fileHash, (now) => (now?.base === base ? { ...now, made: look } : now)),
    [drafts, fileHash, base],
  );

  useEffect(() => setSheetOpen(false), [fileHash]);
  // A video's look is started once for its answers, and on each opening takes what the user has
  // not changed from the settings as read then; their answer goes to the video it was read for.
  useEffect(() => {
    drafts.change<LookDraft>(LOOK, fileHash, (now) => (now?.base === base ? now : { base, look: start, made: start, changed: [] }));
    if (answers?.cutLook) return;
    const hash = fileHash;
    // Through the settings' own reading: after the saves on their way, the newest shown.
    settings
      .reread()
      .then(() => settings.get())
      .then((s) => {
        const on = s?.advanced?.captions === true;
        const loaded = withPictureCaptions(start, on, s?.clipStyle?.captions);
        drafts.change<LookDraft>(LOOK, hash, (now) =>
          now?.base === base ? { ...now, look: { ...loaded, ...Object.fromEntries(now.changed.map((key) => [key, now.look[key]])) }, made: loaded } : now,
        );
      })
      .catch(() => undefined);
  }, [fileHash, base]); // eslint-disable-line react-hooks/exhaustive-deps

  return { look, changeLook, made, setMade, sheetOpen, setSheetOpen };
}

// The look of the highlight being edited, kept with the video (stores.pages) so that a look at
// the Stills or Clips tab, at Made or at another video leaves it as the user left it: reset on
// each opening of the video, with captions in the picture applied when the answers hold no
// look; the look last made beside it.
import { useCallback, useEffect, useMemo } from "react";
import { useStore } from "../../core/hooks";
import { useAppStores } from "../../stores/appStores";
import type { ProjectAnswers } from "../../stores/projectAnswers";
import type { LookEdit } from "../../stores/videoPages";
import { startingLook, withPictureCaptions, type Look } from "./highlightLook";

/** A change of the look: the fields it changes, or how to make them from the look as it is. */
export type LookChange = Partial<Look> | ((now: Look) => Partial<Look>);

export function useHighlightLook(fileHash: string, answers: ProjectAnswers | null) {
  const { settings, pages, places } = useAppStores();
  const opening = places.openingNumber();
  const kept = useStore(pages)[fileHash]?.lookEdit;
  const edit = kept && kept.opening === opening ? kept : null;
  const start = useMemo(() => startingLook(answers), [fileHash, opening, !!edit]); // eslint-disable-line react-hooks/exhaustive-deps

  const changeEdit = useCallback(
    (change: (now: LookEdit) => Partial<LookEdit>) =>
      pages.change(fileHash, (now) => (now.lookEdit && now.lookEdit.opening === opening ? { lookEdit: { ...now.lookEdit, ...change(now.lookEdit) } } : {})),
    [pages, fileHash, opening],
  );

  // A change of the sheet lands on the look as it is then (given as the fields it changes, or
  // made from the look then), so a track added or removed late leaves what was changed meanwhile.
  const changeLook = useCallback(
    (asked: LookChange) =>
      changeEdit((now) => {
        const change = typeof asked === "function" ? asked(now.look) : asked;
        const changedByUser = new Set(now.changedByUser);
        for (const key of Object.keys(change) as (keyof Look)[]) {
          if (JSON.stringify(change[key]) !== JSON.stringify(now.look[key])) changedByUser.add(key);
        }
        return { look: { ...now.look, ...change }, changedByUser: Array.from(changedByUser) };
      }),
    [changeEdit],
  );

  // Reset once per opening of the video: a tab mounted again finds the look as it was left.
  useEffect(() => {
    if (edit) return;
    pages.change(fileHash, { lookEdit: { look: start, made: start, changedByUser: [], opening, sheetOpen: false } });
    if (answers?.cutLook) return;
    // Through the settings' own reading: after the saves on their way, the newest shown. The
    // fields the user changed meanwhile stay as the user set them.
    settings
      .reread()
      .then(() => settings.get())
      .then((s) => {
        const loaded = withPictureCaptions(start, s?.advanced?.captions === true, s?.clipStyle?.captions);
        changeEdit((now) => ({ look: { ...loaded, ...Object.fromEntries(now.changedByUser.map((key) => [key, now.look[key]])) }, made: loaded }));
      })
      .catch(() => undefined);
  }, [fileHash, opening, !!edit]); // eslint-disable-line react-hooks/exhaustive-deps

  const look = edit?.look ?? start;
  const made = edit?.made ?? start;
  const sheetOpen = edit?.sheetOpen ?? false;
  const setSheetOpen = useCallback((open: boolean | ((now: boolean) => boolean)) => changeEdit((now) => ({ sheetOpen: typeof open === "function" ? open(now.sheetOpen) : open })), [changeEdit]);
  /**
   * The look just made is the made one now. A later opening of the video the user has changed
   * nothing in starts again from the answers, which hold it by then.
   */
  const madeFrom = useCallback(
    (asked: number) => (made: Look) => {
      const now = pages.of(fileHash).lookEdit;
      if (now && (now.opening === asked || now.changedByUser.length)) pages.change(fileHash, { lookEdit: { ...now, made } });
      else pages.change(fileHash, { lookEdit: undefined });
    },
    [pages, fileHash],
  );
  return { look, changeLook, made, setMade: madeFrom(opening), sheetOpen, setSheetOpen, opening };
}

// The look of the highlight being edited, kept with the video (stores.pages) so that a look at
// the Stills or Clips tab, at Made or at another video leaves it as the user left it. What is
// kept is only what the user changed on the sheet since the video was opened; the rest, and
// the look as last made, are read live from the answers (and the settings' captions in the
// picture while the answers hold no look), so a set-up started again or a settings change
// meanwhile shows. A newer value the answers store for a field the user changed wins.
import { useCallback, useEffect } from "react";
import { useStore } from "../../core/hooks";
import { useAppStores } from "../../stores/appStores";
import type { ProjectAnswers } from "../../stores/projectAnswers";
import type { LookEdit } from "../../stores/videoPages";
import { changesInForce, madeLook, storedFields, type Look } from "./highlightLook";

/** A change of the look: the fields it changes, or how to make them from the look as it is. */
export type LookChange = Partial<Look> | ((now: Look) => Partial<Look>);

const same = (a: unknown, b: unknown) => JSON.stringify(a) === JSON.stringify(b);

export function useHighlightLook(fileHash: string, answers: ProjectAnswers | null) {
  const { settings, pages, places, answers: kept } = useAppStores();
  const opening = places.openingNumber();
  const shownSettings = useStore(settings);
  const held = useStore(pages)[fileHash]?.lookEdit;
  const edit = held && held.opening === opening ? held : null;

  /** The answers and the look as they are now, for a change worked out when it lands. */
  const now = useCallback(() => {
    const stored = kept.of(fileHash, settings.get());
    const at = pages.of(fileHash).lookEdit;
    const made = at?.made ?? madeLook(stored, settings.get());
    const changed = at ? changesInForce(stored, at) : {};
    return { stored, at, made, changed, look: { ...made, ...changed } };
  }, [kept, settings, pages, fileHash]);

  const changeEdit = useCallback(
    (change: (now: LookEdit) => Partial<LookEdit>) =>
      pages.change(fileHash, (page) => (page.lookEdit && page.lookEdit.opening === opening ? { lookEdit: { ...page.lookEdit, ...change(page.lookEdit) } } : {})),
    [pages, fileHash, opening],
  );

  // A change of the sheet lands on the look as it is then (given as the fields it changes, or
  // made from the look then), so a track added or removed late leaves what was changed meanwhile.
  const changeLook = useCallback(
    (asked: LookChange) =>
      changeEdit(() => {
        const { stored, changed, look } = now();
        const change = typeof asked === "function" ? asked(look) : asked;
        const over = storedFields(stored);
        const next: Partial<Record<keyof Look, unknown>> = { ...changed };
        for (const key of Object.keys(change) as (keyof Look)[]) {
          if (key in changed || !same(change[key], look[key])) next[key] = change[key];
        }
        const keys = Object.keys(next) as (keyof Look)[];
        return { changed: next as Partial<Look>, over: Object.fromEntries(keys.map((key) => [key, over[key]])) };
      }),
    [changeEdit, now],
  );

  // Begun again once per opening of the video: a tab mounted again finds the look as it was left.
  useEffect(() => {
    if (edit) return;
    pages.change(fileHash, { lookEdit: { changed: {}, over: {}, opening, sheetOpen: false } });
    // The settings' captions in the picture, read afresh through the settings' own reading.
    if (!answers?.cutLook) settings.reread().catch(() => undefined);
  }, [fileHash, opening, !!edit]); // eslint-disable-line react-hooks/exhaustive-deps

  const made = edit?.made ?? madeLook(answers, shownSettings);
  const look: Look = { ...made, ...(edit ? changesInForce(answers, edit) : {}) };
  const sheetOpen = edit?.sheetOpen ?? false;
  const setSheetOpen = useCallback((open: boolean | ((now: boolean) => boolean)) => changeEdit((now) => ({ sheetOpen: typeof open === "function" ? open(now.sheetOpen) : open })), [changeEdit]);

  /**
   * The look just made goes into the answers, with the brand it was made with. Whichever
   * opening of the video is up by then, the user's changes it made are the answers' own now,
   * and those made since stay over it. A video without answers keeps it here.
   */
  const storeMade = useCallback(
    (asked: Look, brand: string) => {
      const { at, changed } = now();
      kept.note(fileHash, { cutLook: asked, cutLookKit: brand, cutShape: asked.shape });
      if (!at) return;
      const stored = kept.of(fileHash, settings.get());
      const still = Object.fromEntries(Object.entries(changed).filter(([key, value]) => !same(value, asked[key as keyof Look])));
      const over = storedFields(stored);
      pages.change(fileHash, {
        lookEdit: {
          ...at,
          changed: still,
          over: Object.fromEntries(Object.keys(still).map((key) => [key, over[key as keyof Look]])),
          made: stored ? undefined : asked,
        },
      });
    },
    [kept, settings, pages, fileHash, now],
  );
  return { look, changeLook, made, storeMade, sheetOpen, setSheetOpen, opening };
}

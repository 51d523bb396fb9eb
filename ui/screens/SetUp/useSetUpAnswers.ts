// The Set up screen's answers while the user shapes them: the stored answers or fresh ones,
// the kind found from work already done or guessed on opening, and the word being changed.
// What is being shaped is kept by the video in its page (`stores.pages`), so a look at another face or
// screen and back finds it as the user left it; answers stored meanwhile (a start, another
// screen's change) begin it afresh.
import { useEffect, useState, type Dispatch, type SetStateAction } from "react";
import { useStore } from "../../core/hooks";
import type { SettingsView } from "../../stores/settings";
import { useAppStores } from "../../stores/appStores";
import type { ProjectAnswers } from "../../stores/projectAnswers";
import type { SetUpDraft } from "../../stores/videoPages";
import { focusesFor, KINDS, kindInfo } from "../../stores/vocabulary";
import { choose, kindAndMakeFromWork, type WordKey } from "./setUp";


export function useSetUpAnswers(fileHash: string, paths: string[], settings: SettingsView | null, highlightExists: boolean) {
  const stores = useAppStores();
  const { answers: kept, pages } = stores;
  useStore(pages);
  const [opened] = useState<SetUpDraft>(() => {
    const stored = kept.of(fileHash, settings);
    return {
      base: JSON.stringify(kept.stored(fileHash)),
      answers: { ...(stored ?? kept.fresh(settings)), extraCuts: [] },
      stored: stored !== null,
      choseKind: false,
      choseMake: false,
      guessing: false,
      looked: false,
    };
  });
  const held = pages.of(fileHash).setUp;
  const draft = held?.base === opened.base ? held : opened;
  const [openWord, setOpenWord] = useState<WordKey | null>(null);
  const [clipCount, setClipCount] = useState(0);

  // The draft of this video as begun on this opening: work that answers late changes that one only.
  const change = (hash: string, patch: (d: SetUpDraft) => Partial<SetUpDraft>) =>
    pages.change(hash, ({ setUp: now }) => {
      const from = now?.base === opened.base ? now : opened;
      return { setUp: { ...from, ...patch(from) } };
    });

  // The kind on opening: from work already done, else a guess.
  useEffect(() => {
    if (!fileHash) return;
    const hash = fileHash;
    if (pages.of(hash).setUp?.base !== opened.base) pages.change(hash, { setUp: opened });
    let live = true;
    const guess = (touchMake: boolean) => {
      // A kind the user picked while the file was read needs no guess shown over it.
      if (!paths.length || pages.of(hash).setUp?.choseKind) return;
      change(hash, () => ({ guessing: true }));
      void kept.guessKind(hash, paths).then((kind) => {
        change(hash, (d) => {
          if (!kind || d.choseKind) return { guessing: false };
          const next = { ...d.answers, kind };
          if (touchMake && !d.answers.madeChosen) next.make = kindInfo(kind).make;
          if (next.focus && !focusesFor(kind).some((f) => f.value === next.focus)) next.focus = "";
          return { guessing: false, answers: next };
        });
      });
    };
    void stores.clips
      .read(hash)
      .catch(() => null)
      .then((file) => {
        const count = file?.clips?.length ?? 0;
        if (live) setClipCount(count);
        const now = pages.of(hash).setUp;
        if (now?.base !== opened.base || now.looked) return;
        change(hash, () => ({ looked: true }));
        if (now.stored) return;
        if (!count && !highlightExists) return guess(true);
        const asked = (file as { asked?: { kind?: unknown } } | null)?.asked?.kind;
        const found = kindAndMakeFromWork(asked, count, highlightExists, KINDS);
        // The user may have been at the sentence while the file was read: a kind or a make
        // chosen meanwhile stays.
        change(hash, (d) => ({
          answers: { ...d.answers, kind: d.choseKind ? d.answers.kind : found.kind ?? d.answers.kind, make: d.choseMake ? d.answers.make : found.make, madeChosen: true },
        }));
        if (!found.kind) guess(false);
      });
    return () => {
      live = false;
    };
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [fileHash]);

  const setAnswers: Dispatch<SetStateAction<ProjectAnswers>> = (next) =>
    change(fileHash, (d) => ({ answers: typeof next === "function" ? next(d.answers) : next }));
  const pick = (key: keyof ProjectAnswers, value: unknown) =>
    change(fileHash, (d) => ({
      answers: choose(d.answers, key, value),
      ...(key === "kind" ? { choseKind: true, guessing: false } : {}),
      ...(key === "make" ? { choseMake: true } : {}),
    }));
  const toggleWord = (k: WordKey) => setOpenWord((w) => (w === k ? null : k));

  return { answers: draft.answers, setAnswers, guessing: draft.guessing, openWord, setOpenWord, toggleWord, clipCount, pick };
}

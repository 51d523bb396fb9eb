// The Set up screen's answers while the user shapes them: the stored answers or fresh ones,
// the kind found from work already done or guessed on opening, and the word being changed.
// The user's last word on each answer they touched (what they set, what a pick of theirs
// cleared) is kept by the video in its page (`stores.pages`), so a look at another face or
// screen and back finds it as the user left it; what they did not touch is read live
// (the settings changed meanwhile show), and what work notes for its own bookkeeping (a run's
// end, a make's shape: `answers.note`) leaves the picks alone, as they lie over the answers as
// someone's last word left them (`answers.worded`). A start begins the draft afresh.
import { useEffect, useRef, useState, type Dispatch, type SetStateAction } from "react";
import { useStore } from "../../core/hooks";
import type { SettingsView } from "../../stores/settings";
import { useAppStores } from "../../stores/appStores";
import type { ProjectAnswers } from "../../stores/projectAnswers";
import type { SetUpDraft } from "../../stores/videoPages";
import { focusOffered, KINDS } from "../../stores/vocabulary";
import { choose, kindAndMakeFromWork, picksInForce, shapedAnswers, storedValue, type WordKey } from "./setUp";

const startedAtOf = (stored: Record<string, unknown> | null): string | null => (stored && typeof stored.startedAt === "string" ? stored.startedAt : null);

export function useSetUpAnswers(fileHash: string, paths: string[], settings: SettingsView | null, highlightExists: boolean) {
  const stores = useAppStores();
  const { answers: kept, pages } = stores;
  useStore(pages);
  useStore(kept);
  const live = useRef(settings);
  live.current = settings;
  // The stored answers' start when this opening began: work that answers late (a read, a guess) changes that draft only.
  const [openedAt] = useState(() => startedAtOf(kept.stored(fileHash)));
  const begun = (hash: string): SetUpDraft => ({
    startedAt: startedAtOf(kept.stored(hash)), picked: {}, over: {}, found: {}, guessedMake: false,
    stored: kept.stored(hash) !== null, choseKind: false, choseMake: false, guessing: false, looked: false,
  });
  const draftOf = (hash: string): SetUpDraft => {
    const held = pages.of(hash).setUp;
    return held && held.startedAt === startedAtOf(kept.stored(hash)) ? held : begun(hash);
  };
  const answersOf = (hash: string, d: SetUpDraft): ProjectAnswers =>
    shapedAnswers(kept.of(hash, live.current) ?? kept.fresh(live.current), kept.worded(hash), d);
  const draft = draftOf(fileHash);
  const [openWord, setOpenWord] = useState<WordKey | null>(null);
  const [clipCount, setClipCount] = useState(0);

  const change = (hash: string, patch: (d: SetUpDraft) => Partial<SetUpDraft>) =>
    pages.change(hash, () => {
      const from = draftOf(hash);
      return { setUp: { ...from, ...patch(from) } };
    });
  /** A change made by work begun on this opening: none once the video was started since. */
  const late = (hash: string, patch: (d: SetUpDraft) => Partial<SetUpDraft>) => {
    if (startedAtOf(kept.stored(hash)) === openedAt) change(hash, patch);
  };
  /** The user's word here on each answer given: it replaces their earlier word on that answer. */
  const record = (hash: string, set: Partial<ProjectAnswers>, extra: Partial<SetUpDraft> = {}) =>
    change(hash, (d) => {
      const stored = kept.worded(hash);
      const over = { ...d.over, ...Object.fromEntries(Object.keys(set).map((key) => [key, storedValue(stored, key)])) };
      return { picked: { ...picksInForce(stored, d), ...set }, over, ...extra };
    });

  // The kind on opening: from work already done, else a guess. A read or a guess that fails
  // leaves the kind as it is and is asked again at the next opening.
  useEffect(() => {
    if (!fileHash) return;
    const hash = fileHash;
    if (pages.of(hash).setUp !== draftOf(hash)) pages.change(hash, { setUp: draftOf(hash) });
    let up = true;
    const guess = (touchMake: boolean) => {
      // A kind the user picked while the file was read needs no guess shown over it.
      if (!paths.length || draftOf(hash).choseKind) return;
      late(hash, () => ({ guessing: true }));
      void kept.guessKind(hash, paths).then((kind) => {
        late(hash, (d) => {
          if (!kind || d.choseKind) return { guessing: false };
          const now = answersOf(hash, d);
          const found: Partial<ProjectAnswers> = { ...d.found, kind };
          // What to make follows the guessed kind while the answers read say the make was not
          // chosen, at each opening: "Usually make" may be changed in the settings meanwhile.
          const settled = { guessing: false, looked: true, found, guessedMake: touchMake };
          if (!now.focus || focusOffered(kind, now.focus)) return settled;
          // A focus the guessed kind does not offer goes, the user's own among it; what else
          // the user cleared with it (their own words) stays cleared.
          found.focus = "";
          const { focus: _focus, ...picked } = d.picked;
          return { ...settled, picked };
        });
      });
    };
    void stores.clips.read(hash).then(
      (file) => {
        const count = file?.clips?.length ?? 0;
        if (up) setClipCount(count);
        const now = draftOf(hash);
        if (now.startedAt !== openedAt || now.looked || now.guessing) return;
        if (now.stored) return late(hash, () => ({ looked: true }));
        if (!count && !highlightExists) return guess(true);
        const asked = (file as { asked?: { kind?: unknown } } | null)?.asked?.kind;
        const found = kindAndMakeFromWork(asked, count, highlightExists, KINDS);
        // The user may have been at the sentence while the file was read: a kind or a make
        // picked meanwhile stays, as picks lie over what is found.
        late(hash, (d) => ({ looked: !!found.kind, found: { ...d.found, ...(found.kind ? { kind: found.kind } : {}), make: found.make, madeChosen: true } }));
        if (!found.kind) guess(false);
      },
      () => {
        if (up) setClipCount(0);
      },
    );
    return () => {
      up = false;
    };
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [fileHash]);

  // Values set in a panel (own words, the part of the video used): only those that change are picked.
  const setAnswers: Dispatch<SetStateAction<ProjectAnswers>> = (next) => {
    const now = answersOf(fileHash, draftOf(fileHash));
    const after = typeof next === "function" ? next(now) : next;
    const set = Object.fromEntries(Object.entries(after).filter(([key, value]) => JSON.stringify(value) !== JSON.stringify(now[key as keyof ProjectAnswers])));
    if (Object.keys(set).length) record(fileHash, set);
  };
  // A word's choice, with what it clears: a focus the kind picked does not offer. What to make
  // follows the kind as the answers are shaped, unless the make was chosen.
  const pick = (key: keyof ProjectAnswers, value: unknown) => {
    const now = answersOf(fileHash, draftOf(fileHash));
    const next = choose(now, key, value);
    record(fileHash, { [key]: value, ...(next.focus !== now.focus ? { focus: next.focus } : {}), ...(key === "make" ? { madeChosen: true } : {}) }, {
      ...(key === "kind" ? { choseKind: true, guessing: false } : {}),
      ...(key === "make" ? { choseMake: true } : {}),
    });
  };
  const toggleWord = (k: WordKey) => setOpenWord((w) => (w === k ? null : k));

  return { answers: answersOf(fileHash, draft), setAnswers, guessing: draft.guessing, openWord, setOpenWord, toggleWord, clipCount, pick };
}

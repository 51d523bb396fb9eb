// The Set up screen's answers while the user shapes them: the stored answers or fresh ones,
// the kind found from work already done or guessed on opening, and the word being changed.
import { useEffect, useRef, useState } from "react";
import type { SettingsView } from "../../stores/settings";
import { useAppStores } from "../../stores/appStores";
import type { ProjectAnswers } from "../../stores/projectAnswers";
import { focusesFor, KINDS, kindInfo } from "../../stores/vocabulary";
import { choose, kindAndMakeFromWork, type WordKey } from "./setUp";

export function useSetUpAnswers(fileHash: string, paths: string[], settings: SettingsView | null, highlightExists: boolean) {
  const stores = useAppStores();
  const kept = stores.answers;
  const stored = useRef(kept.of(fileHash, settings));
  const [answers, setAnswers] = useState<ProjectAnswers>(() => ({ ...(stored.current ?? kept.fresh(settings)), extraCuts: [] }));
  const [guessing, setGuessing] = useState(false);
  const userChoseKind = useRef(false);
  // Whether the user chose what to make since the screen opened: the stored `madeChosen`
  // can come from the defaults, and says nothing of what was done here.
  const userChoseMake = useRef(false);
  const [openWord, setOpenWord] = useState<WordKey | null>(null);
  const [clipCount, setClipCount] = useState(0);

  // The kind on opening: from work already done, else a guess.
  useEffect(() => {
    if (!fileHash) return;
    let live = true;
    const guess = (touchMake: boolean) => {
      // A kind the user picked while the file was read needs no guess shown over it.
      if (!paths.length || userChoseKind.current) return;
      setGuessing(true);
      void kept.guessKind(fileHash, paths).then((kind) => {
        if (!live) return;
        setGuessing(false);
        if (!kind || userChoseKind.current) return;
        setAnswers((a) => {
          const next = { ...a, kind };
          if (touchMake && !a.madeChosen) next.make = kindInfo(kind).make;
          if (next.focus && !focusesFor(kind).some((f) => f.value === next.focus)) next.focus = "";
          return next;
        });
      });
    };
    void stores.clips
      .read(fileHash)
      .catch(() => null)
      .then((file) => {
        if (!live) return;
        const count = file?.clips?.length ?? 0;
        setClipCount(count);
        if (stored.current) return;
        if (!count && !highlightExists) return guess(true);
        const asked = (file as { asked?: { kind?: unknown } } | null)?.asked?.kind;
        const found = kindAndMakeFromWork(asked, count, highlightExists, KINDS);
        // The user may have been at the sentence while the file was read: a kind or a make
        // chosen meanwhile stays.
        setAnswers((a) => ({
          ...a,
          kind: userChoseKind.current ? a.kind : found.kind ?? a.kind,
          make: userChoseMake.current ? a.make : found.make,
          madeChosen: true,
        }));
        if (!found.kind) guess(false);
      });
    return () => {
      live = false;
    };
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [fileHash]);

  const pick = (key: keyof ProjectAnswers, value: unknown) => {
    if (key === "kind") {
      userChoseKind.current = true;
      setGuessing(false);
    }
    if (key === "make") userChoseMake.current = true;
    setAnswers((a) => choose(a, key, value));
  };
  const toggleWord = (k: WordKey) => setOpenWord((w) => (w === k ? null : k));

  return { answers, setAnswers, guessing, openWord, setOpenWord, toggleWord, clipCount, pick };
}

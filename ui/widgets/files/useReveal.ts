// Revealing a file in the desktop's file manager, with a note when it can't be shown.
import { useEffect, useRef, useState } from "react";
import { revealNearest } from "../../commands/desktop";
import { errorText } from "../../core/format";

export interface RevealNote {
  text: string;
  from: string;
}

const REVEAL_NOTE_MS = 5000;

/** Reveals a path (or the nearest folder above it); a failure becomes a note for 5 s. */
export function useRevealWithNote(): { note: RevealNote | null; reveal: (path: string, from: string) => Promise<void> } {
  const [note, setNote] = useState<RevealNote | null>(null);
  const timer = useRef<ReturnType<typeof setTimeout> | null>(null);
  useEffect(() => () => {
    if (timer.current) clearTimeout(timer.current);
  }, []);
  const reveal = async (path: string, from: string) => {
    if (timer.current) clearTimeout(timer.current);
    setNote(null);
    try {
      await revealNearest(path);
    } catch (failure) {
      setNote({ text: errorText(failure), from });
      timer.current = setTimeout(() => setNote(null), REVEAL_NOTE_MS);
    }
  };
  return { note, reveal };
}

// Failures of changes that answered after the user left the screen that asked them (a
// highlight's scene edit, a posting plan): kept by the screen they belong to, and said when it
// is shown again. A change of a video's clips keeps its own (stores/clips.ts).
import { useCallback, useEffect, useRef } from "react";
import { errorText } from "../core/format";
import { Store } from "./store";

const KEPT_EACH = 8;

export class UnsaidFailures extends Store<Record<string, string[]>> {
  constructor() {
    super({});
  }

  /** Keeps a failure for the screen named `place` ("highlight:<file hash>"). */
  keep(place: string, text: string): void {
    this.update({ [place]: [...(this.get()[place] ?? []), text].slice(-KEPT_EACH) });
  }

  /** A video's project was deleted: what its screens ("highlight:<hash>") kept goes. */
  forget(fileHash: string): void {
    const kept = Object.entries(this.get()).filter(([place]) => !place.endsWith(`:${fileHash}`));
    if (kept.length !== Object.keys(this.get()).length) this.set(Object.fromEntries(kept));
  }

  /** The failures kept for a screen, which are then said there and kept no more. */
  take(place: string): string[] {
    const kept = this.get()[place] ?? [];
    if (kept.length) this.update({ [place]: [] });
    return kept;
  }
}

/**
 * A screen's way of saying a change's failure: shown by `show` while the screen is up, else
 * kept and shown when the screen named `place` is next shown. Gives the function to call with
 * the failure.
 */
export function useSayFailure(unsaid: UnsaidFailures, place: string, show: (text: string) => void): (failure: unknown) => void {
  const up = useRef<string | null>(null);
  const shown = useRef(show);
  shown.current = show;
  useEffect(() => {
    up.current = place;
    for (const text of unsaid.take(place)) shown.current(text);
    return () => void (up.current = null);
  }, [unsaid, place]);
  return useCallback(
    (failure: unknown) => {
      const text = errorText(failure);
      if (up.current === place) shown.current(text);
      else unsaid.keep(place, text);
    },
    [unsaid, place],
  );
}

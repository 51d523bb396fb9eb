// Failures of changes (a highlight's scene edit, a posting plan, a name from the bar): kept
// by the screen they belong to, and said on it at once when it is up, else when it is shown
// again. A change of a video's clips keeps its own (stores/clips.ts).
import { useCallback, useEffect, useRef } from "react";
import { errorText } from "../core/format";
import { Store } from "./store";

const KEPT_EACH = 8;

/** Where the settings sheet's refusals wait: said at its top at once while it is open, else when it opens again. */
export const SETTINGS_FAILURES = "settings";

/** Where a project's screen that has gone keeps its refusals: said at the top of the project at once while it is open, else when it opens again. */
export const projectPlace = (fileHash: string) => `project:${fileHash}`;

export class UnsaidFailures extends Store<Record<string, string[]>> {
  constructor() {
    super({});
  }

  /** Keeps a failure for the screen named `place` ("highlight:<file hash>"). */
  keep(place: string, text: string): void {
    this.update({ [place]: [...(this.get()[place] ?? []), text].slice(-KEPT_EACH) });
  }

  /** A project deleted: the failures kept for its screens ("…:<file hash>") go with it. */
  forget(fileHash: string): void {
    const gone = Object.keys(this.get()).filter((place) => place.endsWith(`:${fileHash}`));
    if (!gone.length) return;
    const rest = { ...this.get() };
    for (const place of gone) delete rest[place];
    this.set(rest);
  }

  /** The failures kept for a screen (or for every screen `place` says yes to), which are then said there and kept no more. */
  take(place: Said): string[] {
    const all = this.get();
    const places = typeof place === "string" ? [place] : Object.keys(all).filter(place);
    const kept = places.flatMap((p) => all[p] ?? []);
    if (kept.length) this.update(Object.fromEntries(places.map((p) => [p, []])));
    return kept;
  }
}

/** The screen a failure is said on, or a test of the screens' names that says every failure kept for them. */
type Said = string | ((place: string) => boolean);

/**
 * Says on this mount the failures kept for `place`: at once while it is up, and those kept
 * while it was away as soon as it is shown. A test of names must be one function for the mount's life.
 */
export function useSayKept(unsaid: UnsaidFailures, place: Said, show: (text: string) => void): void {
  const shown = useRef(show);
  shown.current = show;
  useEffect(() => {
    const sayKept = () => {
      for (const text of unsaid.take(place)) shown.current(text);
    };
    sayKept();
    return unsaid.subscribe(sayKept);
  }, [unsaid, place]);
}

/**
 * A screen's way of saying a change's failure: kept for the screen named `place` and shown by
 * `show` on whichever mount of that screen is up, at once when one is, else when it is next
 * shown. Gives the function to call with the failure.
 */
export function useSayFailure(unsaid: UnsaidFailures, place: string, show: (text: string) => void): (failure: unknown) => void {
  useSayKept(unsaid, place, show);
  return useCallback((failure: unknown) => unsaid.keep(place, errorText(failure)), [unsaid, place]);
}

/**
 * For a part of a screen that says a failure beside the change it asked for: `say(kept, here)`
 * runs `here` while this mount is up, else keeps `kept` for `place`, whose screen says it.
 */
export function useSayHereOr(unsaid: UnsaidFailures, place: string): (kept: string, here: () => void) => void {
  const up = useRef(true);
  useEffect(() => {
    up.current = true;
    return () => void (up.current = false);
  }, []);
  return useCallback((kept: string, here: () => void) => (up.current ? here() : unsaid.keep(place, kept)), [unsaid, place]);
}

// The library's items as they are read: the newest highlights first, so that the first tiles
// show at once however large the library, then the rest a page at a time (each page a short
// task of its own), the whole list built once everything is in.
// `lastItems` is a per-page cache of the last whole list, shown at once when the screen opens again.
import { useEffect, useRef, useState } from "react";
import * as libraryCommands from "../../commands/library";
import { CUT_NAMES } from "../../commands/stored";
import { errorText } from "../../core/format";
import { useAppStores } from "../../stores/appStores";
import type { Lines } from "../../stores/line";
import type { LibraryEntry } from "../../stores/library";
import type { PostPlanLike } from "../../widgets/viewer/viewer";
import { countsOf, storeCounts, storedCounts, type Counts } from "./library";
import { buildItems, buildItemsInSlices, withMadeClips, type LibraryItem, type MadeClips, type MadeCut } from "./libraryItems";

/** The runs of the first answer: more highlights than the first screens hold. */
export const FIRST_RUNS = 60;
/** The runs of each later answer. */
export const RUNS_PER_PAGE = 250;

let lastItems: LibraryItem[] | null = null;

type ClipsFile = (fileHash: string) => Promise<unknown>;

async function readClips(clipsFile: ClipsFile): Promise<{ projectClips: MadeClips[]; archived: MadeClips[] }> {
  const [projects, archived] = await Promise.all([libraryCommands.clipProjects(), libraryCommands.archivedClips()]);
  const read = await Promise.all(withMadeClips(projects).map((p) => (clipsFile(p.fileHash) as Promise<MadeClips | null>).catch(() => null)));
  return { projectClips: read.filter((v): v is MadeClips => v !== null), archived };
}

/**
 * Every run made, newest first, read a page at a time once the highlights' renames on their way
 * are written (`lines`: the app's); `first` is given the first answer and whether it is all there
 * is. Stops early (null) once `live` says the reading is no longer wanted.
 */
export function readCuts(first: (cuts: MadeCut[], whole: boolean) => void, live: () => boolean, lines: Lines<unknown>): Promise<MadeCut[] | null> {
  return lines.after([CUT_NAMES], () => readPages(first, live));
}

async function readPages(first: (cuts: MadeCut[], whole: boolean) => void, live: () => boolean): Promise<MadeCut[] | null> {
  const cuts = (await libraryCommands.cuts({ limit: FIRST_RUNS })) as MadeCut[];
  let more = cuts.length >= FIRST_RUNS;
  // A copy: the pages read after it go on the end of `cuts`, and the first list is built from
  // the first answer alone, however late it comes to be built.
  first(cuts.slice(), !more);
  while (more) {
    if (!live()) return null;
    const before = cuts[cuts.length - 1].runId;
    const page = (await libraryCommands.cuts({ limit: RUNS_PER_PAGE, beforeRun: before })) as MadeCut[];
    for (const cut of page) if (cut.runId < before) cuts.push(cut);
    more = page.length >= RUNS_PER_PAGE && cuts[cuts.length - 1].runId < before;
  }
  return cuts;
}

export interface LibraryItems {
  /** What is shown: the whole list, the newest part of it while the rest is read, or null before anything. */
  items: LibraryItem[] | null;
  /** Whether `items` is the whole list. */
  whole: boolean;
  counts: Counts | null;
  error: string | null;
  tryAgain: () => void;
}

// One read of everything made: its first answer, the whole list and the clips.
interface Reading {
  first: Promise<MadeCut[]>;
  whole: Promise<MadeCut[] | null>;
  clips: Promise<{ projectClips: MadeClips[]; archived: MadeClips[] }>;
  /** Begun while the library's entries were being read again: it serves the entries that brings. */
  duringReload: boolean;
  attempt: number;
}

function startReading(duringReload: boolean, attempt: number, wanted: () => boolean, clipsFile: ClipsFile, lines: Lines<unknown>): Reading {
  let first!: (cuts: MadeCut[]) => void;
  const firstRead = new Promise<MadeCut[]>((r) => (first = r));
  const whole = readCuts((cuts) => first(cuts), wanted, lines);
  whole.catch(() => undefined);
  firstRead.catch(() => undefined);
  const clips = readClips(clipsFile);
  clips.catch(() => undefined);
  return { first: firstRead, whole, clips, duringReload, attempt };
}

/**
 * Loads the items when the screen opens and whenever the library's entries change. A screen
 * opened while the library's entries are being read again (entering it reloads them) starts at
 * once and builds with the entries that reload brings, reading everything once.
 */
export function useLibraryItems(entries: LibraryEntry[] | null, entriesLoading: boolean, outputDir: string | null, plans: Record<number, unknown>): LibraryItems {
  const [items, setItems] = useState<LibraryItem[] | null>(lastItems);
  const [whole, setWhole] = useState(lastItems !== null);
  const [counts, setCounts] = useState<Counts | null>(() => (lastItems ? countsOf(lastItems) : storedCounts()));
  const [error, setError] = useState<string | null>(null);
  const [attempt, setAttempt] = useState(0);
  const stores = useAppStores();
  const reading = useRef<Reading | null>(null);
  const mounted = useRef(true);
  useEffect(() => {
    mounted.current = true;
    return () => void (mounted.current = false);
  }, []);

  useEffect(() => {
    let live = true;
    const going = reading.current;
    const read = going && going.duringReload && going.attempt === attempt ? going : startReading(entriesLoading, attempt, () => mounted.current, stores.clips.read, stores.lines);
    // Once the reload is in, a later change of the entries is a change to read again for.
    reading.current = entriesLoading ? read : { ...read, duringReload: false };
    const shownWhole = lastItems !== null;
    const sources = (cuts: MadeCut[], clips: Awaited<Reading["clips"]>) => ({
      entries: entries ?? [],
      cuts,
      ...clips,
      outputDir,
      plans: (runId: number) => (plans[runId] ?? null) as PostPlanLike | null,
    });
    // The newest first, unless a whole list is shown already: it stays until the new one is in.
    if (!shownWhole) {
      Promise.all([read.first, read.clips]).then(([cuts, clips]) => {
        if (live && !lastItems) setItems(buildItems(sources(cuts, clips)));
      }, () => undefined);
    }
    if (!entriesLoading) {
      Promise.all([read.whole, read.clips])
        .then(([cuts, clips]) => (live && cuts ? buildItemsInSlices(sources(cuts, clips), () => live) : null))
        .then(
          (list) => {
            if (!live || !list) return;
            lastItems = list;
            const fresh = countsOf(list);
            storeCounts(fresh);
            setItems(list);
            setWhole(true);
            setCounts(fresh);
            setError(null);
          },
          (failure) => live && setError(errorText(failure)),
        );
    }
    return () => {
      live = false;
    };
  }, [entries, entriesLoading, outputDir, plans, attempt]);

  return { items, whole, counts, error, tryAgain: () => setAttempt((n) => n + 1) };
}

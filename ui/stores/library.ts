// The projects home's list, and the error the home shows (a failed reload or opening).
import { library, type LibraryEntry } from "../commands/library";
import { openingErrorText } from "./projectRules";
import { Store } from "./store";

export type { LibraryEntry } from "../commands/library";

export interface LibraryState {
  entries: LibraryEntry[] | null;
  loading: boolean;
  homeError: string | null;
}

/**
 * What the screens use of an entry, in an object of its own: a large library keeps thousands,
 * and the answer's rows carry counts nothing shows. A name that is the file's name is kept once.
 */
function keptEntry(e: LibraryEntry): LibraryEntry {
  return {
    fileHash: e.fileHash,
    sourceFile: e.sourceFile,
    name: e.name === e.fileName ? e.fileName : e.name,
    fileName: e.fileName,
    present: e.present,
    durationS: e.durationS,
    runCount: e.runCount,
    madeCut: e.madeCut,
    cutSeconds: e.cutSeconds,
    stillCount: e.stillCount,
    lastSeen: e.lastSeen,
    clips: e.clips,
    strip: e.strip,
    stripPath: e.stripPath,
  };
}

const sameStrip = (a: LibraryEntry["strip"], b: LibraryEntry["strip"]) =>
  a === b || (!!a && !!b && Object.keys(a).length === Object.keys(b).length && Object.entries(a).every(([k, v]) => (b as unknown as Record<string, unknown>)[k] === v));

const sameEntry = (a: LibraryEntry, b: LibraryEntry) =>
  (Object.keys(b) as (keyof LibraryEntry)[]).every((k) => (k === "strip" ? sameStrip(a.strip, b.strip) : a[k] === b[k]));

/**
 * The entries read, each one that has not changed kept as the object it was (and the list too
 * when nothing changed), so that what is made from them is made again only for what changed.
 */
export function keptEntries(before: LibraryEntry[] | null, read: LibraryEntry[]): LibraryEntry[] {
  const known = new Map((before ?? []).map((e) => [e.fileHash, e]));
  let changed = !before || before.length !== read.length;
  const kept = read.map((e, i) => {
    const fresh = keptEntry(e);
    const was = known.get(fresh.fileHash);
    if (was && sameEntry(was, fresh)) {
      if (before![i] !== was) changed = true;
      return was;
    }
    changed = true;
    return fresh;
  });
  return changed ? kept : before!;
}

export class LibraryStore extends Store<LibraryState> {
  constructor() {
    super({ entries: null, loading: false, homeError: null });
  }

  reload = async (): Promise<void> => {
    this.update({ loading: true });
    try {
      const read = await library();
      this.update({ entries: keptEntries(this.get().entries, read), homeError: null });
    } catch (failure) {
      this.update({ homeError: openingErrorText(failure) });
    } finally {
      this.update({ loading: false });
    }
  };

  showHomeError(text: string | null): void {
    this.update({ homeError: text });
  }

  nameOf(fileHash: string): string | undefined {
    return this.get().entries?.find((e) => e.fileHash === fileHash)?.name;
  }
}

// The projects home's list, and the error the home shows (a failed reload or opening).
import { libraryIfChanged, type LibraryEntry } from "../commands/library";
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

  // The tag of the list the entries were read from: a reload with nothing changed since then
  // (going home, entering the library) is answered without the list, which for thousands of
  // projects is megabytes for the page to take in.
  private tag: string | null = null;

  reload = async (): Promise<void> => {
    this.update({ loading: true });
    try {
      const sent = this.get().entries ? this.tag : null;
      let read = await libraryIfChanged(sent);
      // Unchanged since a list other than the one held now (another reload came in between):
      // read it whole.
      if (read.entries === null && sent !== this.tag) read = await libraryIfChanged(null);
      if (read.entries) {
        this.tag = read.tag;
        this.update({ entries: keptEntries(this.get().entries, read.entries), homeError: null });
      } else this.update({ homeError: null });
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

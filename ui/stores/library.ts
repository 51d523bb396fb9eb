// The projects home's list, and the error the home shows (a failed reload or opening).
import { libraryIfChanged, type LibraryAnswer, type LibraryEntry, type LibraryPage } from "../commands/library";
import { openingErrorText } from "./projectRules";
import { Store } from "./store";

export type { LibraryEntry } from "../commands/library";

export interface LibraryState {
  entries: LibraryEntry[] | null;
  loading: boolean;
  /** True while the newest projects are in and older ones are still being read. */
  arriving: boolean;
  homeError: string | null;
}

/** The newest projects, read first so that the home shows them at once; then the rest a page at a time. */
export const FIRST_PAGE = 60;
export const PAGE = 1000;

/**
 * What the screens use of an entry, in an object of its own: a large library keeps thousands,
 * and the answer's rows carry counts nothing shows. A name that is the file's name is kept once.
 */
function keptEntry(e: LibraryAnswer | LibraryEntry): LibraryEntry {
  // The file's name is most often the end of its path: kept as that part of the path's text.
  const { sourceFile } = e;
  const fileName = e.fileName && sourceFile?.endsWith(`/${e.fileName}`) ? sourceFile.slice(-e.fileName.length) : e.fileName;
  return {
    fileHash: e.fileHash,
    sourceFile,
    name: e.name === e.fileName ? fileName : e.name,
    fileName,
    present: e.present,
    durationS: e.durationS,
    runCount: e.runCount,
    madeCut: e.madeCut,
    cutSeconds: e.cutSeconds,
    stillCount: e.stillCount,
    lastSeen: e.lastSeen,
    strip: e.strip,
    stripPath: e.stripPath,
  };
}

const sameStrip = (a: LibraryEntry["strip"], b: LibraryEntry["strip"]) =>
  a === b || (!!a && !!b && Object.keys(a).length === Object.keys(b).length && Object.entries(a).every(([k, v]) => (b as unknown as Record<string, unknown>)[k] === v));

const sameEntry = (a: LibraryEntry, b: LibraryEntry) =>
  (Object.keys(b) as (keyof LibraryEntry)[]).every((k) => (k === "strip" ? sameStrip(a.strip, b.strip) : a[k] === b[k]));

/** Each entry read kept as the object it was when it has not changed, so that what is made from it is not made again. */
function keptFrom(known: Map<string, LibraryEntry>, read: readonly (LibraryAnswer | LibraryEntry)[]): LibraryEntry[] {
  return read.map((e) => {
    const fresh = keptEntry(e);
    const was = known.get(fresh.fileHash);
    return was && sameEntry(was, fresh) ? was : fresh;
  });
}

/** The list held when the one read has the same entries in the same order, else the one read. */
const sameList = (before: LibraryEntry[] | null, next: LibraryEntry[]) =>
  before && before.length === next.length && next.every((e, i) => before[i] === e) ? before : next;

/** One page as last read: where it started, its tag, and its entries. */
interface HeldPage {
  start: string;
  tag: string;
  entries: LibraryEntry[];
}

const startOf = (page: LibraryPage) => JSON.stringify([page.limit, page.after?.lastSeen, page.after?.fileHash]);

export class LibraryStore extends Store<LibraryState> {
  constructor() {
    super({ entries: null, loading: false, arriving: false, homeError: null });
  }

  // The pages the entries were read as, each with its tag: a reload with nothing changed since
  // (going home, entering the library) is answered without them, and a page that changed is all
  // the page takes in, a short task of its own, never the whole list of thousands at once.
  private pages: HeldPage[] = [];
  private reading: Promise<void> | null = null;
  private again = false;

  /** Reads the list; asked while it is being read, it is read once more after, and both callers wait for that. */
  reload = (): Promise<void> => {
    if (this.reading) {
      this.again = true;
      return this.reading;
    }
    this.reading = (async () => {
      try {
        do {
          this.again = false;
          await this.readAll();
        } while (this.again);
      } finally {
        this.reading = null;
      }
    })();
    return this.reading;
  };

  private async readAll(): Promise<void> {
    this.update({ loading: true });
    const known = new Map((this.get().entries ?? []).map((e) => [e.fileHash, e]));
    // A whole list held stays shown until the one read again is whole too: shown page by page,
    // it would shrink to the newest and grow back under a user scrolled down it.
    const held = this.pages.length > 0 && !this.get().arriving;
    try {
      const pages: HeldPage[] = [];
      const list: LibraryEntry[] = [];
      const listed = new Set<string>();
      let page: LibraryPage = { limit: FIRST_PAGE };
      for (let i = 0; ; i++) {
        const read = await this.readPage(i, page, known);
        pages.push(read);
        // Each project once: one that moved up while the pages were read stays where it was read first.
        for (const e of read.entries) if (!listed.has(e.fileHash) && listed.add(e.fileHash)) list.push(e);
        const whole = read.entries.length < page.limit!;
        if (whole || !held) this.update({ entries: sameList(this.get().entries, list.slice()), arriving: !whole, homeError: null });
        if (whole) break;
        const last = read.entries[read.entries.length - 1];
        page = { limit: PAGE, after: { lastSeen: last.lastSeen, fileHash: last.fileHash } };
      }
      this.pages = pages;
    } catch (failure) {
      this.update({ homeError: openingErrorText(failure), arriving: false });
    } finally {
      this.update({ loading: false });
    }
  }

  /** The i-th page from `page`'s start, taken in only when it changed since it was last read from there. */
  private async readPage(i: number, page: LibraryPage, known: Map<string, LibraryEntry>): Promise<HeldPage> {
    const start = startOf(page);
    const held = this.pages[i]?.start === start ? this.pages[i] : null;
    const read = await libraryIfChanged(held?.tag ?? null, page);
    if (read.entries) return { start, tag: read.tag, entries: keptFrom(known, read.entries) };
    return held!;
  }

  showHomeError(text: string | null): void {
    this.update({ homeError: text });
  }

  nameOf(fileHash: string): string | undefined {
    return this.get().entries?.find((e) => e.fileHash === fileHash)?.name;
  }
}

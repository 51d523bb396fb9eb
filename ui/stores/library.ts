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

// Times are kept as whole seconds from the start of 2020: a small integer until 2054, which the
// page holds in the entry itself, where the text or a larger number would each be an object of
// their own for every project of a large library.
const TIME_ZERO_MS = Date.UTC(2020, 0, 1);

/** A time's text as a number in the order the texts' times stand, or null for none or no time. */
export function timeKey(text: string | null | undefined): number | null {
  const ms = text ? Date.parse(text) : NaN;
  return Number.isNaN(ms) ? null : Math.floor((ms - TIME_ZERO_MS) / 1000);
}

/**
 * What the screens use of an entry, in an object of its own: a large library keeps thousands,
 * and the answer's rows carry counts nothing shows. The file's name is most often the end of
 * its path and the name the file's name: then each is read from the path when asked rather
 * than held, and the time is held as a number.
 */
class KeptEntry implements LibraryEntry {
  readonly fileHash: string;
  readonly sourceFile: string;
  // The file's name: how many of the path's last characters hold it, or its own text.
  private readonly file: number | string;
  // The name, when it is not the file's name.
  private readonly ownName: string | null;
  readonly present: boolean;
  readonly durationS: number | null;
  readonly runCount: number;
  readonly madeCut: boolean;
  readonly cutSeconds: number;
  readonly stillCount: number;
  readonly seen: number | null;
  readonly strip: LibraryEntry["strip"];
  readonly stripPath: LibraryEntry["stripPath"];

  constructor(e: LibraryAnswer) {
    const { sourceFile, fileName } = e;
    this.fileHash = e.fileHash;
    this.sourceFile = sourceFile;
    this.file = fileName && sourceFile?.endsWith(`/${fileName}`) ? fileName.length : fileName;
    this.ownName = e.name === fileName ? null : e.name;
    this.present = e.present;
    this.durationS = e.durationS;
    this.runCount = e.runCount;
    this.madeCut = e.madeCut;
    this.cutSeconds = e.cutSeconds;
    this.stillCount = e.stillCount;
    this.seen = timeKey(e.lastSeen);
    this.strip = e.strip;
    this.stripPath = e.stripPath;
  }

  get fileName(): string {
    return typeof this.file === "number" ? this.sourceFile.slice(-this.file) : this.file;
  }

  get name(): string {
    return this.ownName ?? this.fileName;
  }

  /** Whether the file's name holds `text`, without making the name's text. */
  fileNameHolds(text: string): boolean {
    if (typeof this.file === "string") return this.file.includes(text);
    return this.sourceFile.indexOf(text, this.sourceFile.length - this.file) !== -1;
  }
}

/** Whether the entry's file name holds `text` (a kept entry answers without making its name's text). */
export const fileNameHolds = (entry: LibraryEntry, text: string): boolean =>
  entry instanceof KeptEntry ? entry.fileNameHolds(text) : (entry.fileName || "").includes(text);

const sameStrip = (a: LibraryEntry["strip"], b: LibraryEntry["strip"]) =>
  a === b || (!!a && !!b && Object.keys(a).length === Object.keys(b).length && Object.entries(a).every(([k, v]) => (b as unknown as Record<string, unknown>)[k] === v));

const sameEntry = (a: KeptEntry, b: KeptEntry) =>
  (Object.keys(b) as (keyof KeptEntry)[]).every((k) => (k === "strip" ? sameStrip(a.strip, b.strip) : a[k] === b[k]));

/** Each entry read kept as the object it was when it has not changed, so that what is made from it is not made again. */
function keptFrom(known: Map<string, LibraryEntry>, read: readonly LibraryAnswer[]): LibraryEntry[] {
  return read.map((e) => {
    const fresh = new KeptEntry(e);
    const was = known.get(fresh.fileHash);
    return was instanceof KeptEntry && sameEntry(was, fresh) ? was : fresh;
  });
}

/** The list held when the one read has the same entries in the same order, else the one read. */
const sameList = (before: LibraryEntry[] | null, next: LibraryEntry[]) =>
  before && before.length === next.length && next.every((e, i) => before[i] === e) ? before : next;

/** The place after a page's last project, as the next page asks from it (its time as the library wrote it). */
type After = NonNullable<LibraryPage["after"]>;

/** One page as last read: where it started, its tag, its entries and where the next page starts. */
interface HeldPage {
  start: string;
  tag: string;
  entries: LibraryEntry[];
  next: After | null;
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
  // When the newest reload was asked for and when the home's error was shown, on one count: a
  // read that lands clears the error only when it was asked for after the error was shown, so
  // the pages of a read begun before an opening or a drop failed leave its sentence.
  private clock = 0;
  private askedAt = 0;
  private errorAt = 0;

  /** Reads the list; asked while it is being read, it is read once more after, and both callers wait for that. */
  reload = (): Promise<void> => {
    this.askedAt = ++this.clock;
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
    // The newest reload asked for: those asked while this one reads are read again after it.
    const begun = this.askedAt;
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
        if (whole || !held) this.update({ entries: sameList(this.get().entries, list.slice()), arriving: !whole, ...(begun > this.errorAt ? { homeError: null } : {}) });
        if (whole) break;
        page = { limit: PAGE, after: read.next };
      }
      this.pages = pages;
    } catch (failure) {
      // A failed read says so whatever the home said before; a read asked for after it clears it.
      this.errorAt = begun;
      this.update({ arriving: false, homeError: openingErrorText(failure) });
    } finally {
      this.update({ loading: false });
    }
  }

  /** The i-th page from `page`'s start, taken in only when it changed since it was last read from there. */
  private async readPage(i: number, page: LibraryPage, known: Map<string, LibraryEntry>): Promise<HeldPage> {
    const start = startOf(page);
    const held = this.pages[i]?.start === start ? this.pages[i] : null;
    const read = await libraryIfChanged(held?.tag ?? null, page);
    if (read.entries) {
      const last = read.entries[read.entries.length - 1];
      const next = last ? { lastSeen: last.lastSeen, fileHash: last.fileHash } : null;
      return { start, tag: read.tag, entries: keptFrom(known, read.entries), next };
    }
    return held!;
  }

  /** The error of an opening or a drop, or none: it stays until the next is shown or a reload asked for after it lands. */
  showHomeError(text: string | null): void {
    this.errorAt = ++this.clock;
    this.update({ homeError: text });
  }

  nameOf(fileHash: string): string | undefined {
    return this.get().entries?.find((e) => e.fileHash === fileHash)?.name;
  }
}

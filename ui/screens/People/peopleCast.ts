// Who was found in a video, who is picked and what they are called: the state behind the
// people picker. It polls the scan while a look runs, starts the look when the engine is
// free, and picks, names and clears. Every pick, clear and reading of the video's targets goes
// through the video's people line: one at a time, and only the newest reading shown.
import { peopleKey } from "../../commands/stored";
import { useEffect, useMemo, useRef } from "react";
import { failureKind } from "../../commands/call";
import * as people from "../../commands/people";
import type { GalleryTile, PeopleScan, Target } from "../../commands/people";
import * as run from "../../commands/run";
import { listenProgress } from "../../core/events";
import { errorText } from "../../core/format";
import { useStore } from "../../core/hooks";
import { useAppStores } from "../../stores/appStores";
import { Line } from "../../stores/line";
import { Store } from "../../stores/store";
import { useRefusalGoes } from "../startHolds";
import {
  CHANGE_FAILED, CLEAR_FAILED, FIRST_LOOK, GALLERY_LIMIT, LOOK_FAILED, LOOK_WAITS, MATCHES_FAILED, POLL_MS, castRows, lookingText, pickLabel,
  readNames, scanning, tileKey, writeNames, type CastRow,
} from "./people";

export interface CastState {
  targets: Target[];
  scan: PeopleScan | null;
  gallery: GalleryTile[];
  lookAsked: boolean;
  detecting: boolean;
  checking: number[];
  localPicks: Record<string, number>;
  names: Record<string, string>;
  error: string | null;
  /** The error when it is the engine's refusal as busy with another job: it goes once that job ends. */
  refused: string | null;
  /** The picked target whose find sheet the user asked for, or null. */
  findAsked: number | null;
  /** How far the look started here has gone, by its own progress (null before it says). */
  lookFraction: number | null;
}

export interface CastView extends CastState {
  rows: CastRow[];
  picked: CastRow[];
  label: string;
  scanning: boolean;
  notLooked: boolean;
  /** What the picker says of the look: that it waits for the engine, or how far it has gone. */
  lookLine: string | null;
}

/**
 * A look asked here and not yet begun waits for the engine: what the video's scan says then is
 * an earlier look's (one stopped partway leaves its frames counted). Once begun it counts by its
 * own progress; a look begun elsewhere by the scan's.
 */
function lookLine(s: CastState): string | null {
  if (s.detecting) return `Looking · ${Math.round((s.lookFraction ?? 0) * 100)}%`;
  if (s.lookAsked && s.scan?.state !== "done") return LOOK_WAITS;
  return s.scan && scanning(s.scan) ? lookingText(s.scan) : null;
}

export function castView(s: CastState): CastView {
  const rows = castRows(s);
  const picked = rows.filter((r) => r.inCast);
  return {
    ...s,
    rows,
    picked,
    label: pickLabel(picked),
    scanning: scanning(s.scan),
    notLooked: (s.scan?.state ?? "none") === "none" && !s.lookAsked,
    lookLine: lookLine(s),
  };
}

export class PeopleCast extends Store<CastState> {
  /** Whether a screen shows the cast: only then is the scan followed. What the cast was asked keeps going to it when no screen shows it. */
  private live = false;
  private pollTimer: ReturnType<typeof setTimeout> | null = null;
  private matching = false;
  /** The target each tile's pick made, as soon as its answer is in (before the targets are read again). */
  private claimed = new Map<string, number>();

  /** `busy` says whether an engine run, a clip job or another foreground job runs now. */
  constructor(
    readonly fileHash: string,
    private paths: string[],
    public busy: () => boolean,
    private line: Line<Target[]> = new Line<Target[]>(undefined, peopleKey(fileHash)),
    /** Where the video keeps a look asked and not yet done, so that leaving the screen and coming back keeps it asked. */
    private memory: LookMemory = { asked: () => false, remember: () => undefined },
  ) {
    super({
      targets: [], scan: null, gallery: [], lookAsked: memory.asked(), detecting: false, checking: [], localPicks: {},
      names: readNames(fileHash), error: null, refused: null, findAsked: null, lookFraction: null,
    });
  }

  /** Fetches what there is and follows pick changes until `dispose`. */
  open(): void {
    if (this.live) return;
    this.live = true;
    void this.reload();
    void this.fetchScan();
    void this.fetchGallery();
  }

  dispose(): void {
    this.live = false;
    if (this.pollTimer) clearTimeout(this.pollTimer);
    this.pollTimer = null;
  }

  view = (): CastView => castView(this.get());

  private patch(p: Partial<CastState>): void {
    if (p.lookAsked !== undefined) this.memory.remember(p.lookAsked);
    this.update(p);
  }

  private fetchTargets = async (): Promise<Target[]> => {
    const answer = await people.targets(this.fileHash);
    return Array.isArray(answer) ? answer : [];
  };

  /** A change of the targets through the line, which reads them again after it. */
  private change(work: (now: Target[]) => Promise<unknown>): Promise<Target[]> {
    const done = this.line.save(async (now) => {
      await work(now ?? this.get().targets);
      return this.fetchTargets();
    });
    void this.show(done);
    return done;
  }

  /** The targets again; a new number of them brings the gallery again too. */
  reload = (): Promise<void> => this.show(this.line.read(this.fetchTargets).catch(() => []));

  /** Shows the targets a reading or change gives, unless something was asked of them since. */
  private async show(asked: Promise<Target[]>): Promise<void> {
    const newest = this.line.mark();
    const targets = await asked.catch(() => null);
    if (!newest()) return;
    // A failed change reads them again (a failed reading shows none).
    if (targets === null) return this.reload();
    const before = this.get().targets.length;
    // The names too: a picker left before its pick landed may have given the new target its name.
    this.patch({ targets, names: readNames(this.fileHash) });
    if (targets.length !== before) void this.fetchGallery();
  }

  private async fetchGallery(): Promise<void> {
    try {
      const gallery = await people.peopleGallery(this.fileHash, GALLERY_LIMIT);
      this.patch({ gallery: Array.isArray(gallery) ? gallery : [] });
    } catch {
      // the gallery stays as it was
    }
  }

  private async fetchScan(): Promise<void> {
    try {
      const scan = await people.peopleScan(this.fileHash);
      // A look asked before the user left, and done meanwhile, is asked no more.
      const done = scan?.state === "done" && this.get().lookAsked && !this.get().detecting;
      if (scan && typeof scan.state === "string") this.patch(done ? { scan, lookAsked: false } : { scan });
    } catch {
      // the scan state stays as it was
    }
    this.schedulePoll();
  }

  private schedulePoll(): void {
    if (!this.live || this.pollTimer) return;
    const s = this.get();
    if (!s.lookAsked && !scanning(s.scan)) return;
    this.pollTimer = setTimeout(() => {
      this.pollTimer = null;
      if (scanning(this.get().scan)) void this.fetchGallery();
      void this.tryLook();
      void this.fetchScan();
    }, POLL_MS);
  }

  /** Asks for a scan; it starts as soon as the engine is free. */
  look = (): void => {
    this.patch({ lookAsked: true, error: null });
    void this.tryLook();
    this.schedulePoll();
  };

  private async tryLook(): Promise<void> {
    const s = this.get();
    if (!this.live || !s.lookAsked || s.scan?.state === "done" || s.detecting || this.busy() || !this.paths.length) return;
    this.patch({ detecting: true, lookFraction: null });
    let again = false;
    let error: string | null = null;
    // The engine runs this look alone while it is on its way: what it says of a detection is this look's.
    const stop = listenProgress((event) => {
      if (event.stage === "detect" && typeof event.fraction === "number") this.patch({ lookFraction: Math.min(1, Math.max(0, event.fraction)) });
    });
    try {
      const outcome = await run.detectPeople(this.paths, 0);
      if (outcome?.detail === "yielded") again = true;
      else if (!outcome?.ok && outcome?.detail !== "cancelled") error = outcome?.detail || LOOK_FAILED;
    } catch (failure) {
      if (failureKind(failure) === "busy") again = true;
      else error = errorText(failure) || LOOK_FAILED;
    }
    stop();
    this.patch(again ? { detecting: false } : { detecting: false, lookAsked: false, error });
    // The next poll, 3 s from now, tries again while the look is still asked.
    if (this.pollTimer) clearTimeout(this.pollTimer);
    this.pollTimer = null;
    await this.fetchScan();
    if (this.live) void this.fetchGallery();
  }

  /**
   * Picks the row's person, or takes the pick back: worked out on the targets as stored when it
   * goes out, so a press while an earlier one is on its way toggles what that one left.
   */
  toggle = async (row: CastRow): Promise<void> => {
    this.patch({ error: null });
    const tile = row.tile;
    let id: number | null = null;
    try {
      await this.change(async (now) => {
        // The person as stored now: the row shown may be older than the presses before this one,
        // so the target this cast last added for the tile comes first, then what the row knew.
        const key = tile ? tileKey(tile) : null;
        const known = key ? [this.claimed.get(key), row.targetId, tile?.picked, this.get().localPicks[key]] : [row.targetId];
        const claimed = known.find((id): id is number => typeof id === "number" && now.some((t) => t.id === id));
        if (claimed !== undefined) return people.removeTarget(claimed);
        if (!tile) return;
        id = await people.addTarget(this.fileHash, tile.tS, tile.boxId);
        this.claimed.set(tileKey(tile), id);
      });
      if (id === null || !tile) return;
      const added: number = id;
      // The names as stored now: the picker may have been left and opened again meanwhile,
      // and names given there since stay.
      const names = readNames(this.fileHash);
      if (names[row.nameKey]) {
        names[`t${added}`] = names[row.nameKey];
        writeNames(this.fileHash, names);
      }
      this.patch({ localPicks: { ...this.get().localPicks, [tileKey(tile)]: added }, names });
      if (!this.busy() && !this.matching) await this.findMatches(added);
    } catch (failure) {
      this.patch({ error: errorText(failure) || CHANGE_FAILED });
    }
  };

  private async findMatches(id: number): Promise<void> {
    this.matching = true;
    this.patch({ checking: [...this.get().checking, id] });
    try {
      const outcome = await run.findMatches(id, FIRST_LOOK);
      const detail = outcome?.detail ?? null;
      if (!outcome?.ok && detail !== "cancelled" && detail !== "yielded") this.patch({ error: detail || MATCHES_FAILED });
    } catch (failure) {
      const error = errorText(failure) || MATCHES_FAILED;
      this.patch({ error, refused: failureKind(failure) === "busy" ? error : null });
    } finally {
      this.matching = false;
      this.patch({ checking: this.get().checking.filter((c) => c !== id) });
    }
  }

  /** The refusal said as busy no longer holds: its line goes, unless another failure took its place. */
  refusalGone = (): void => {
    const { error, refused } = this.get();
    if (refused !== null) this.patch(error === refused ? { error: null, refused: null } : { refused: null });
  };

  /** The picker's Check button: the find sheet opens for this target. */
  askFind = (targetId: number): void => {
    this.patch({ findAsked: targetId });
  };

  findClosed = (): void => {
    this.patch({ findAsked: null });
  };

  rename = (row: CastRow, name: string): void => {
    const names = readNames(this.fileHash);
    const clean = name.trim();
    if (clean) names[row.nameKey] = clean;
    else delete names[row.nameKey];
    writeNames(this.fileHash, names);
    this.patch({ names });
  };

  /** "Anyone": every target as stored once the picks on their way have landed goes. */
  clear = async (): Promise<void> => {
    let first: string | null = null;
    await this.change(async (now) => {
      for (const target of now) {
        try {
          await people.removeTarget(target.id);
        } catch (failure) {
          if (first === null) first = errorText(failure) || CLEAR_FAILED;
        }
      }
    }).catch(() => undefined);
    this.patch({ error: first });
  };
}

/** Where a video keeps a look for people asked and not yet done. */
export interface LookMemory {
  asked: () => boolean;
  remember: (asked: boolean) => void;
}

/**
 * The cast of the open video: kept by the video in its page (made again when its paths change),
 * so a look for people, a pick on its way and a failure not yet said outlive a look at another
 * face or screen; followed while shown. A look asked is kept apart too, so a cast made again
 * for new paths still has it asked.
 */
export function usePeopleCast(fileHash: string, paths: string[], busy: () => boolean): { cast: PeopleCast; view: CastView } {
  const { lines, pages } = useAppStores();
  const busyRef = useRef(busy);
  busyRef.current = busy;
  const pathsKey = paths.join("\n");
  const cast = useMemo(() => {
    const kept = pages.of(fileHash).cast;
    if (kept?.paths === pathsKey) return kept.cast as PeopleCast;
    return new PeopleCast(fileHash, paths, () => false, lines.of<Target[]>(peopleKey(fileHash)), {
      asked: () => pages.of(fileHash).peopleLookAsked === true,
      remember: (asked) => pages.change(fileHash, { peopleLookAsked: asked }),
    });
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [fileHash, pathsKey]);
  cast.busy = () => busyRef.current();
  useEffect(() => {
    if (pages.of(fileHash).cast?.cast !== cast) pages.change(fileHash, { cast: { paths: pathsKey, cast } });
    cast.open();
    return () => cast.dispose();
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [cast]);
  const state = useStore(cast);
  const view = useMemo(() => castView(state), [state]);
  useRefusalGoes(view.refused !== null && view.error === view.refused, busy(), cast.refusalGone);
  return { cast, view };
}

// Where the user is and what is open: the projects home, the library, an arrangement of
// several videos, or one project with the face it shows. The operations that open
// projects live here; every opening gets a number, and an answer for an older opening
// changes nothing.
import { failureKind } from "../commands/call";
import * as libraryCommands from "../commands/library";
import type { Timeline } from "../commands/library";
import * as mediaCommands from "../commands/media";
import type { VideoProbe } from "../commands/media";
import { pickVideoFiles } from "../core/files";
import type { FrameStrip } from "../core/frames";
import { fileName, stem } from "../core/format";
import type { ClipJobStore } from "./clipJobs";
import type { ClipsStores } from "./clips";
import type { LibraryStore } from "./library";
import { countsOf, faceFor, NO_COUNTS, openingErrorText, reelName, type Counts, type Face, type StepKey } from "./projectRules";
import type { RunController } from "./runController";
import { Lines } from "./line";
import { Store } from "./store";

export type { Timeline } from "../commands/library";
export type Place = "projects" | "library" | "arrange" | "project";
export type KeepFace = "clips" | "timeline";

/** One video of a multi-video project, or of the arrangement being built. */
export interface ReelClip {
  path: string;
  name: string;
  fileHash: string;
  durationS: number;
  strip: FrameStrip | null;
  stripPath: string | null;
}

export interface PlacesState {
  /** The open video's timeline, or null when none is open. */
  project: Timeline | null;
  /** The probe of its video (made up for a reel), or null. */
  info: VideoProbe | null;
  face: Face;
  lastKeepFace: KeepFace;
  counts: Counts;
  reelClips: ReelClip[] | null;
  /** The open reel's videos being rearranged in its Set up, before "Use this order"; null when none. */
  reelDraft: ReelClip[] | null;
  /** Names of videos that were already in the arrangement. */
  refused: string[];
  readingClips: boolean;
  arranging: boolean;
  inLibrary: boolean;
  /** The run whose result Made shows, or null. */
  selectedRunId: number | null;
  /** Names given by a rename since start, by file hash. */
  nameOverrides: Record<string, string>;
  /** Bumped when a rename moved files: the project view starts afresh. */
  reloadKey: number;
  /** Videos of a separated arrangement still waiting for their previews. */
  waitingToPrepare: number;
}

export const initialPlaces = (): PlacesState => ({
  project: null,
  info: null,
  face: "setup",
  lastKeepFace: "clips",
  counts: NO_COUNTS,
  reelClips: null,
  reelDraft: null,
  refused: [],
  readingClips: false,
  arranging: false,
  inLibrary: false,
  selectedRunId: null,
  nameOverrides: {},
  reloadKey: 0,
  waitingToPrepare: 0,
});

export function placeOf(s: PlacesState): Place {
  if (s.arranging) return "arrange";
  if (s.project) return "project";
  return s.inLibrary ? "library" : "projects";
}

/** The videos behind the open project: a reel's members in order, else its one source. */
export function projectPaths(s: Pick<PlacesState, "project" | "info" | "reelClips">): string[] {
  if (s.reelClips?.length) return s.reelClips.map((c) => c.path);
  const path = s.info?.path || s.project?.sourceFile;
  return path ? [path] : [];
}

/** The name of a project's video: the one given, else its first source's file name without the extension, else "Video". */
export function videoNameOf(given: string | null | undefined, sources: string[] | null | undefined): string {
  if (given) return given;
  const first = sources?.[0];
  return first ? stem(fileName(first)) : "Video";
}

/** The shape the video shows in (its display size when it has one), or null unknown. */
export const aspectOfVideo = (info: { width: number; height: number; displayWidth?: number; displayHeight?: number } | null): number | null =>
  info ? (info.displayWidth || info.width) / Math.max(1, info.displayHeight || info.height) : null;

/** The face each step of the bar shows. */
export function faceOfStep(key: StepKey, lastKeepFace: KeepFace): Face {
  if (key === "setup") return "setup";
  if (key === "keep") return lastKeepFace;
  return key === "made" ? "results" : "publish";
}

export interface PlacesDeps {
  run: RunController;
  library: LibraryStore;
  clipJobs: ClipJobStore;
  clips: ClipsStores;
}

export class Places extends Store<PlacesState> {
  private names = new Lines<Awaited<ReturnType<typeof libraryCommands.renameProject>>>("name:");
  private opening = 0;
  private clipJobs: ClipJobStore;

  constructor(private deps: PlacesDeps) {
    super(initialPlaces());
    this.clipJobs = deps.clipJobs;
  }

  openHash(): string | null {
    return this.get().project?.fileHash ?? null;
  }

  place(): Place {
    return placeOf(this.get());
  }

  showFace(face: Face): void {
    this.update(face === "clips" || face === "timeline" ? { face, lastKeepFace: face } : { face });
  }

  /** Work asked for one video that ends by showing a face of it: shown only while that video is the open one. */
  showFaceOf(fileHash: string, face: Face): void {
    if (this.openHash() === fileHash) this.showFace(face);
  }

  /** The number of the newest opening: what a video's page keeps for one opening starts again with the next. */
  openingNumber(): number {
    return this.opening;
  }

  private faceOf(fileHash: string) {
    return faceFor(fileHash, { clipJob: this.clipJobs.currentJob(), run: this.deps.run.get() }, this.deps.clips.read);
  }

  /**
   * An opening that failed leaves no half-open project: the user is taken to the projects
   * home, which says why (from the library or an arrangement nothing would show it). The
   * arrangement being built stays reachable from the bar.
   */
  private failOpening(token: number, failure: unknown): void {
    if (token !== this.opening) return;
    this.deps.library.showHomeError(openingErrorText(failure));
    this.update({ project: null, info: null, selectedRunId: null, inLibrary: false, arranging: false });
  }

  openProject = async (fileHash: string, sourcePath?: string, clips?: ReelClip[]): Promise<boolean> => {
    const token = ++this.opening;
    // What the home said of an earlier opening goes with this one: a reload no longer takes it away.
    this.deps.library.showHomeError(null);
    libraryCommands.restoreRecents([fileHash]).catch(() => undefined);
    this.update({ info: null });
    const { face, counts, timeline: looked, clipSource } = await this.faceOf(fileHash);
    if (token !== this.opening) return false;
    this.update({ selectedRunId: null, arranging: false, reelDraft: null });
    try {
      // The timeline is asked again only when the first look could not read it, so that its failure is told.
      const [timeline, reel] = await Promise.all([
        looked ?? libraryCommands.timeline(fileHash),
        libraryCommands.reel(fileHash).catch(() => null),
      ]);
      if (token !== this.opening) return false;
      let members: ReelClip[] | null = clips ?? null;
      if (reel && Array.isArray(reel.clips)) {
        members = reel.clips.map((m) => ({
          path: m.sourceFile,
          name: m.name ?? fileName(m.sourceFile),
          fileHash: m.fileHash,
          durationS: m.durationS,
          strip: m.strip ?? null,
          stripPath: m.stripPath ?? null,
        }));
      }
      let info: VideoProbe | null = null;
      let project = timeline;
      if (members && members.length) {
        const sum = members.reduce((s, m) => s + (m.durationS || 0), 0);
        if (!timeline.durationS) project = { ...timeline, durationS: sum };
        const first = await mediaCommands.probeVideo(members[0].path).catch(() => null);
        info = first ? { ...first, name: reel?.name || reelName(members), rotation: 0, durationS: sum, sizeBytes: 0 } : null;
      } else {
        // A video whose clips were found but that has no run yet is known by its clips file.
        const path = sourcePath || timeline.sourceFile || clipSource;
        try {
          info = path ? await mediaCommands.probeVideo(path) : null;
        } catch (failure) {
          if (failureKind(failure) === "not_stitched") {
            this.failOpening(token, failure);
            return false;
          }
          info = null;
        }
      }
      if (token !== this.opening) return false;
      this.update({ reelClips: members && members.length ? members : null, counts });
      this.showFace(face);
      this.update({ project, info, inLibrary: false });
      return true;
    } catch (failure) {
      this.failOpening(token, failure);
      return false;
    }
  };

  openVideoFile = async (path: string): Promise<void> => {
    const token = ++this.opening;
    this.deps.library.showHomeError(null);
    this.update({ selectedRunId: null, inLibrary: false, reelClips: null, reelDraft: null });
    try {
      const probe = await mediaCommands.probeVideo(path);
      libraryCommands.restoreRecents([probe.fileHash]).catch(() => undefined);
      const { face, counts, timeline: looked } = await this.faceOf(probe.fileHash);
      const timeline = looked ?? (await libraryCommands.timeline(probe.fileHash));
      if (token !== this.opening) return;
      this.update({ counts });
      this.showFace(face);
      this.update({ info: probe, project: timeline });
    } catch (failure) {
      this.failOpening(token, failure);
    }
  };

  /** Reads each path's facts and frame strip; a path that cannot be read is left out. */
  private async readVideos(paths: string[]): Promise<ReelClip[]> {
    const read: ReelClip[] = [];
    for (const path of paths) {
      try {
        const probe = await mediaCommands.probeVideo(path);
        const media = await mediaCommands.media(probe.fileHash).catch(() => null);
        read.push({
          path,
          name: probe.name ?? fileName(path),
          fileHash: probe.fileHash,
          durationS: probe.durationS ?? 0,
          strip: media?.strip ?? null,
          stripPath: media?.stripPath ?? null,
        });
      } catch {
        // an unreadable video is left out
      }
    }
    return read;
  }

  /** One path opens it; several start an arrangement. */
  openPaths = async (paths: string[]): Promise<void> => {
    if (!paths.length) return;
    if (paths.length === 1) return this.openVideoFile(paths[0]);
    const token = ++this.opening;
    this.deps.library.showHomeError(null);
    this.update({ readingClips: true, refused: [], arranging: true, project: null, info: null, reelDraft: null });
    const read = await this.readVideos(paths);
    // Read from a slow drive while the user opened something else: the arrangement is gone with that opening.
    if (token !== this.opening) {
      if (this.get().readingClips && !this.get().arranging) this.update({ readingClips: false });
      return;
    }
    // With nothing read there is nothing to arrange: the home says why.
    if (!read.length) this.deps.library.showHomeError("None of those files could be read.");
    this.update(read.length ? { reelClips: read, readingClips: false } : { reelClips: null, readingClips: false, arranging: false });
  };

  /** A pick is being asked: a second press meanwhile (a double click) asks for no second dialog. */
  private picking = false;

  pickVideos = async (): Promise<void> => {
    if (this.picking) return;
    this.picking = true;
    let paths: string[];
    try {
      paths = await pickVideoFiles();
    } finally {
      this.picking = false;
    }
    await this.openPaths(paths);
  };

  addToArrangement = async (): Promise<void> => {
    await this.addPathsToArrangement(await pickVideoFiles());
  };

  /** Adds videos to the arrangement; those already in it are refused by name. */
  addPathsToArrangement = async (paths: string[]): Promise<void> => {
    if (!paths.length) return;
    // The videos go to the arrangement they were added to: the one being drafted in a project's
    // Set up, else the arrangement place's; another opening meanwhile takes them nowhere.
    const token = this.opening;
    const drafting = this.get().reelDraft !== null;
    this.update({ readingClips: true });
    const read = await this.readVideos(paths);
    if (token !== this.opening || drafting !== (this.get().reelDraft !== null)) {
      this.update({ readingClips: false });
      return;
    }
    const list = (drafting ? this.get().reelDraft : this.get().reelClips)?.slice() ?? [];
    const refused: string[] = [];
    for (const clip of read) {
      if (list.some((c) => c.fileHash === clip.fileHash)) refused.push(clip.name);
      else list.push(clip);
    }
    this.update(drafting ? { reelDraft: list, refused, readingClips: false } : { reelClips: list, refused, readingClips: false });
  };

  openReel = async (clips: ReelClip[]): Promise<void> => {
    if (!clips.length) return;
    const token = ++this.opening;
    let identity: string;
    try {
      identity = await libraryCommands.reelIdentity(clips.map((c) => c.fileHash));
    } catch (failure) {
      this.failOpening(token, failure);
      return;
    }
    if (token === this.opening) await this.openProject(identity, clips[0].path, clips);
  };

  /** Makes each video of an arrangement its own project, preparing previews one at a time. */
  separate = async (clips: ReelClip[]): Promise<void> => {
    for (const clip of clips) {
      libraryCommands.noteOpened(clip.fileHash, clip.path, clip.durationS).catch(() => undefined);
    }
    await libraryCommands.restoreRecents(clips.map((c) => c.fileHash), true).catch(() => undefined);
    this.goHome();
    const waiting = clips.filter((c) => !c.strip);
    this.update({ waitingToPrepare: waiting.length });
    for (const clip of waiting) {
      this.update({ waitingToPrepare: Math.max(0, this.get().waitingToPrepare - 1) });
      const outcome = await this.deps.run.prepare([clip.path], clip.fileHash);
      await this.deps.library.reload();
      if (outcome.detail === "cancelled") break;
    }
    this.update({ waitingToPrepare: 0 });
  };

  goHome = (): void => {
    ++this.opening;
    this.update({ project: null, info: null, selectedRunId: null, arranging: false, reelClips: null, reelDraft: null, inLibrary: false });
    void this.deps.library.reload();
  };

  /** Reads the library again, so that the home lists what came in meanwhile. */
  reloadLibrary = (): Promise<void> => this.deps.library.reload();

  /** Nothing is open: no project, library or arrangement. */
  atHome(): boolean {
    const s = this.get();
    return !s.project && !s.inLibrary && !s.arranging;
  }

  enterLibrary = (): void => {
    if (this.get().inLibrary) return;
    this.goHome();
    this.update({ inLibrary: true });
  };

  /** The arrangement's new order (or a video taken out of it): the draft's, while one is open. */
  reorder = (clips: ReelClip[]): void => {
    this.update(this.get().reelDraft !== null ? { reelDraft: clips } : { reelClips: clips });
  };

  /** Rearranging an open reel starts a draft of its videos: the reel is left as it is until "Use this order". */
  draftReel = (): void => {
    this.update({ reelDraft: this.get().reelClips?.slice() ?? [], refused: [] });
  };

  /** The draft goes, and the reel stays as it was. */
  dropReelDraft = (): void => {
    if (this.get().reelDraft !== null) this.update({ reelDraft: null, refused: [] });
  };

  arrange = (): void => {
    this.update({ arranging: true });
  };

  step = (key: StepKey): void => {
    this.update({ arranging: false });
    this.showFace(faceOfStep(key, this.get().lastKeepFace));
  };

  /** Opens the video of the running job; else the one being prepared; else that of the last job. */
  goToRun = (): void => {
    const s = this.deps.run.get();
    const target = s.running && s.job ? s.job : s.preparing ?? s.job;
    if (target) void this.openProject(target.fileHash, target.sourcePath);
  };

  openCut = async (cut: { fileHash: string; sourceFile: string; runId: number }): Promise<void> => {
    if (await this.openProject(cut.fileHash, cut.sourceFile)) {
      this.update({ selectedRunId: cut.runId });
      this.showFace("results");
    }
  };

  /**
   * A new cut asked for from Made: the last run's outcome goes, unless a run is going or it is
   * another video's (said on that video), and Set up shows.
   */
  newCut = (): void => {
    const { running, job } = this.deps.run.get();
    if (!running && (!job || job.fileHash === this.openHash())) this.deps.run.reset();
    this.showFace("setup");
  };

  openMade = async (fileHash: string, path: string): Promise<void> => {
    if (await this.openProject(fileHash, path)) this.showFace("results");
  };

  openPost = async (fileHash: string, path: string): Promise<void> => {
    this.update({ arranging: false });
    if (this.openHash() === fileHash || (await this.openProject(fileHash, path))) this.showFace("publish");
  };

  /** Renames the open project; gives the note for the header to show. */
  rename = async (name: string): Promise<string | null> => {
    const hash = this.openHash();
    return hash ? this.renameProject(hash, name) : null;
  };

  /** Renames a project ("" goes back to its file name); gives the note to show. */
  renameProject = async (hash: string, name: string): Promise<string | null> => {
    // A project's renames go out one at a time; the line shows the newest answer, or the last
    // that went through when the newest is refused.
    const line = this.names.of(hash);
    line.showTo((result) => this.named(hash, result));
    const result = await line.save(() => libraryCommands.renameProject(hash, name));
    return result.note ?? null;
  };

  private named(hash: string, result: Awaited<ReturnType<typeof libraryCommands.renameProject>>): void {
    this.update({ nameOverrides: { ...this.get().nameOverrides, [hash]: result.name } });
    void this.deps.library.reload();
    if (result.moved && hash === this.openHash()) this.update({ reloadKey: this.get().reloadKey + 1 });
  }

  /** A project deleted: the name given to it goes with it, so the same video added again starts with its own. */
  forget(fileHash: string): void {
    this.names.forget(fileHash);
    const { [fileHash]: _gone, ...rest } = this.get().nameOverrides;
    if (_gone !== undefined) this.update({ nameOverrides: rest });
  }

  /** Settles once the renames of a project asked so far have answered (a rename moves its made files). */
  renamed(fileHash: string): Promise<void> {
    return this.names.of(fileHash).settled();
  }

  /** Reads the clips of a video again and, when it is still the open one, counts them. */
  recount = async (fileHash: string): Promise<void> => {
    const file = await this.deps.clips.of(fileHash).load().catch(() => null);
    if (this.openHash() === fileHash) this.update({ counts: countsOf(file?.clips) });
  };

  /** A video's clips changed: the open video's counts follow its list. */
  clipsChanged(fileHash: string | undefined, list: unknown): void {
    if (fileHash && fileHash === this.openHash()) this.update({ counts: countsOf(list as never) });
  }

  /**
   * Reads the open project's timeline and probe again (after a run made something for
   * it); a failed read keeps what is shown.
   */
  reloadProject = async (): Promise<void> => {
    const { project, info, reelClips } = this.get();
    if (!project) return;
    const hash = project.fileHash;
    try {
      const timeline = await libraryCommands.timeline(hash);
      const path = reelClips?.length ? null : info?.path || timeline.sourceFile;
      const probe = path ? await mediaCommands.probeVideo(path).catch(() => info) : info;
      if (this.openHash() !== hash) return;
      const durationS = timeline.durationS || project.durationS;
      this.update({ project: { ...timeline, durationS }, info: probe ?? info });
    } catch {
      // the project stays as it was shown
    }
  };

  /** A run finished: Made of the open video shows the new run. */
  runFinished(fileHash: string): void {
    if (fileHash === this.openHash()) this.update({ selectedRunId: null });
  }
}

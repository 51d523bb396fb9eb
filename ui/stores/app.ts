// The state every screen shares, made once at start-up (createAppStores) and handed to the
// root, which hands it to every screen and widget (useAppStores). A screen asks another for
// something through these stores' operations, never through window events; tests make fresh
// stores the same way. startApp wires the stores that follow each other.
import { APP_VERSION } from "../core/contract";
import { listenDrops, listenOpenedFiles } from "../core/events";
import { Arrivals } from "./arrivals";
import { whatsNewFor } from "./releaseNotes";
import { ClipJobStore } from "./clipJobs";
import { ClipStyleStore } from "./clipStyle";
import { ClipsStores } from "./clips";
import { UndoStack } from "./undo";
import { Lines } from "./line";
import { HighlightPlans } from "./highlightPlans";
import { madeFileOf, PostingQueue } from "./postingQueue";
import { ProjectAnswersStore } from "./projectAnswers";
import { HealthStore } from "./health";
import { CollectionsStore } from "./collections";
import { EditorPrefsStore } from "./editorPrefs";
import { LibraryStore } from "./library";
import { MusicTracksStore } from "./musicTracks";
import { UnsaidFailures } from "./unsaid";
import { OverlaysStore } from "./overlays";
import { PassStatusStore } from "./passStatus";
import { Places } from "./places";
import { RunController } from "./runController";
import { SettingsStore } from "./settings";
import { ConnectionsStore } from "./socialConnections";
import { ErrorRing } from "../core/errorRing";
import { AccountPictures } from "./accountPictures";
import { LinkFetch } from "./linkFetch";
import { TrackListening } from "./listening";
import { PreviewFailures } from "./previewFailures";
import { ThemeManager } from "./themeManager";
import { VolumeStore } from "./volume";
import { newUpdateState, startupCheck, type UpdateState } from "./updates";
import type { Store } from "./store";
import { VideoPages } from "./videoPages";
import { WatchLoop, WatchStore } from "./watchLoop";

export interface AppStores {
  run: RunController;
  health: HealthStore;
  settings: SettingsStore;
  library: LibraryStore;
  places: Places;
  overlays: OverlaysStore;
  clipJobs: ClipJobStore;
  /** The clip style, the brand kits and the open project's kit and look. */
  clipStyle: ClipStyleStore;
  /** Each video's clips: its list, its changes in order, their undo. */
  clips: ClipsStores;
  /** What can be taken back of the highlight last edited, kept while the editor's tabs come and go. */
  highlightUndo: UndoStack;
  /** The highlights' posting plans. */
  highlightPlans: HighlightPlans;
  /** Posts going out, one at a time, and how each went. */
  posting: PostingQueue;
  /** The AI pass status, and the account's changes. */
  passStatus: PassStatusStore;
  /** The social platforms connected, and those that can be. */
  connections: ConnectionsStore;
  /** The update known of and what is being done with it (the update sheet's and the Updates row's). */
  updates: Store<UpdateState>;
  /** The music tracks, loaded on first use. */
  musicTracks: MusicTracksStore;
  /** The editors' caption styles, starred and hidden tracks, and own highlight colours. */
  editorPrefs: EditorPrefsStore;
  /** The favourites and collections of projects, and the shelf the home shows. */
  collections: CollectionsStore;
  /** The watched folder and what the watch loop is doing. */
  watch: WatchStore;
  /** The window's look, carried from the page's theme. */
  theme: ThemeManager;
  /** The page's recent failures a problem report carries. */
  errors: ErrorRing;
  /** The last failure of each video's preview preparation. */
  previewFailures: PreviewFailures;
  /** The volume every player plays at. */
  volume: VolumeStore;
  /** The account pictures kept on this computer. */
  pictures: AccountPictures;
  /** The one track being listened to. */
  listening: TrackListening;
  /** The one download of a video from a link. */
  linkFetch: LinkFetch;
  /** Files dropped on the home or opened with Tovu from the desktop, and what the home says of them. */
  arrivals: Arrivals;
  /** What the user asked of each video, and the set-up defaults. */
  answers: ProjectAnswersStore;
  /** The page's one line of each stored thing (commands/stored.ts names them): a video's clips, a video's highlights, a run's rating, a video's people … */
  lines: Lines<unknown>;
  /** Failures of changes answered after the user left the screen that asked them, said there on return. */
  unsaid: UnsaidFailures;
  /** What the page keeps of each video beside its clips and answers: the highlight's look being edited, a make on its way, a line dismissed. */
  pages: VideoPages;
}

/** What a start may hand in instead of a fresh one: main.tsx its error ring, tests their run controller. */
export interface GivenStores {
  run?: RunController;
  errors?: ErrorRing;
}

export function createAppStores(given: GivenStores = {}): AppStores {
  // The clip style and kits are the settings' own; runs and clip saves render with the
  // open project's brand kit.
  const lines = new Lines<unknown>();
  const settings = new SettingsStore();
  const clipStyle = new ClipStyleStore(settings);
  // Each renders with the kit of the video it was asked for, whatever is open when it goes out.
  const run = given.run ?? new RunController(Date.now, clipStyle.kitFor);
  // A run goes out once the video's people and clips have settled.
  run.lines = lines;
  // A save job waits for the video's clip changes begun or on their way.
  const clipJobs: ClipJobStore = new ClipJobStore(Date.now, clipStyle.kitFor, lines);
  const errors = given.errors ?? new ErrorRing();
  const library = new LibraryStore();
  // A video's clips are not changed, by any path, while its save job runs.
  const clips: ClipsStores = new ClipsStores((fileHash): boolean => {
    const job = clipJobs.get();
    return job?.running === true && job.kind === "save" && job.fileHash === fileHash;
  }, lines);
  const highlightPlans = new HighlightPlans();
  const places = new Places({ run, library, clipJobs, clips });
  const overlays = new OverlaysStore();
  const linkFetch = new LinkFetch();
  const unsaid = new UnsaidFailures();
  const connections = new ConnectionsStore();
  return {
    run,
    health: new HealthStore(),
    settings,
    library,
    places,
    overlays,
    clipJobs,
    clipStyle,
    clips,
    highlightUndo: new UndoStack(),
    highlightPlans,
    posting: new PostingQueue(
      undefined,
      { clips, highlights: highlightPlans },
      (target) => madeFileOf(target, { clips, lines, places }),
      () => void connections.load(),
    ),
    passStatus: new PassStatusStore(),
    connections,
    updates: newUpdateState(),
    musicTracks: new MusicTracksStore(),
    editorPrefs: new EditorPrefsStore(),
    collections: new CollectionsStore(),
    watch: new WatchStore(),
    theme: new ThemeManager(),
    errors,
    previewFailures: new PreviewFailures(),
    volume: new VolumeStore(),
    pictures: new AccountPictures(),
    listening: new TrackListening(),
    linkFetch,
    arrivals: new Arrivals({ places, overlays, linkFetch, unsaid }),
    answers: new ProjectAnswersStore(),
    lines,
    unsaid,
    pages: new VideoPages(),
  };
}

/**
 * A project deleted: everything the page kept by its file hash goes with it (its answers, its
 * name given in the bar, its clips as shown with their moves and undo, its page, its failures
 * not yet said, its finished clip job), so the same video added again starts clean.
 */
export function projectDeleted(stores: AppStores, fileHash: string): void {
  stores.answers.remove(fileHash);
  stores.clipJobs.dropJobFor(fileHash);
  stores.places.forget(fileHash);
  stores.clips.forget(fileHash);
  stores.pages.forget(fileHash);
  stores.unsaid.forget(fileHash);
  stores.highlightUndo.forget(fileHash);
  stores.run.forget(fileHash);
  stores.lines.forgetOf(fileHash);
  stores.previewFailures.setFailure(fileHash, null);
}

/**
 * What runs while the interface is up: the first loads, the watch loop, and the stores that
 * follow each other. Gives the function that stops it.
 */
export function startApp(stores: AppStores): () => void {
  const { run, places, library, settings, clipJobs, clips, passStatus } = stores;
  const stops: (() => void)[] = [];

  void stores.health.check();
  void settings.load();
  void library.reload();
  void stores.highlightPlans.load();

  // Back in the window, the settings are read again: another window or the command line
  // may have changed them.
  const onFocus = () => {
    passStatus.onFocus();
    void settings.reread();
  };
  window.addEventListener("focus", onFocus);
  stops.push(() => window.removeEventListener("focus", onFocus));
  // The settings follow the account: a sign-in, sign-out or deletion reads them again.
  let accountChanges = passStatus.get().changes;
  stops.push(
    passStatus.subscribe(() => {
      const { changes } = passStatus.get();
      if (changes === accountChanges) return;
      accountChanges = changes;
      void settings.reread();
    }),
  );
  // Files opened with Tovu while it runs, and files dropped on the window, are taken on any
  // screen, the one way.
  stops.push(listenOpenedFiles(stores.arrivals.opened));
  stops.push(listenDrops((drop) => void (drop.kind === "drop" && stores.arrivals.opened(drop.paths))));
  // The open project's counts follow its clips, whoever changed them.
  stops.push(clips.listen((fileHash, view) => places.clipsChanged(fileHash, view?.clips ?? [])));

  const loop = new WatchLoop({
    run,
    settings: () => settings.get(),
    library: () => (library.get().arriving ? null : library.get().entries),
    onMade: () => void library.reload(),
    clipJobs,
    watch: stores.watch,
    answers: stores.answers,
  });
  stops.push(loop.start());

  // After each run this start has not reported yet: the library changes, and Made of the
  // open video shows the new run.
  let reported = run.get().finished[0]?.id ?? 0;
  stops.push(
    run.subscribe(() => {
      const newest = run.get().finished[0];
      if (!newest || newest.id <= reported) return;
      reported = newest.id;
      places.runFinished(newest.fileHash);
      void library.reload();
      // A run may have spent AI credits: the shown balance is asked again.
      passStatus.markStale();
    }),
  );

  // Clip counts stay fresh: after the open video's clip job moves on, and on every face
  // change or opening.
  const jobKey = () => {
    const job = clipJobs.get();
    return `${job?.fileHash}|${job?.running}|${job?.savedStartS.length ?? 0}`;
  };
  const faceKey = () => `${places.get().face}|${places.openHash()}`;
  let lastJob = jobKey();
  let lastFace = faceKey();
  stops.push(
    clipJobs.subscribe(() => {
      if (jobKey() === lastJob) return;
      lastJob = jobKey();
      const open = places.openHash();
      if (open && clipJobs.get()?.fileHash === open) void places.recount(open);
    }),
    places.subscribe(() => {
      if (faceKey() === lastFace) return;
      lastFace = faceKey();
      const open = places.openHash();
      if (open) void places.recount(open);
    }),
  );

  return () => {
    for (const stop of stops.splice(0)) stop();
  };
}

/**
 * Once the health gate has closed and the settings are in, once per start: what changed
 * since the version the user last saw, and a look for an update (for onboarded users).
 * Gives the function that stops waiting for the settings.
 */
export function afterGate({ settings, overlays }: Pick<AppStores, "settings" | "overlays">): () => void {
  let done = false;
  const run = () => {
    const view = settings.get();
    if (done || !view) return;
    done = true;
    stop();
    const due = whatsNewFor(view);
    if (due === "mark") void settings.savePreferences({ seenVersion: APP_VERSION }).catch(() => undefined);
    else if (due) overlays.showWhatsNew(due);
    if (view.onboarded === true) {
      void startupCheck().then((found) => {
        if (found) overlays.offerUpdate(found);
      });
    }
  };
  const stop = settings.subscribe(run);
  run();
  return stop;
}

/** Closing a release entry records this version as seen. */
export function closeWhatsNew({ settings, overlays }: Pick<AppStores, "settings" | "overlays">): void {
  overlays.closeWhatsNew();
  void settings.savePreferences({ seenVersion: APP_VERSION }).catch(() => undefined);
}

// The state every screen shares, made once at start-up and handed to the root, which
// hands it to every screen. Page-wide stores of one concern (clip jobs, clip style, the
// watch folder) stay module-wide; these are the ones that depend on each other or on the
// one run controller: each video's clips, the highlights' posting plans and the posting
// queue among them.
import { APP_VERSION } from "../core/contract";
import { whatsNewFor } from "./releaseNotes";
import { clipJobs as sharedClipJobs, type ClipJobStore } from "./clipJobs";
import { ClipsStores } from "./clips";
import { HighlightPlans } from "./highlightPlans";
import { PostingQueue } from "./postingQueue";
import { HealthStore } from "./health";
import { LibraryStore } from "./library";
import { OPEN_SETTINGS_EVENT, OverlaysStore } from "./overlays";
import { Places } from "./places";
import { RunController } from "./runController";
import { SettingsStore } from "./settings";
import { startupCheck } from "./updates";
import { WatchLoop } from "./watchLoop";

export interface AppStores {
  run: RunController;
  health: HealthStore;
  settings: SettingsStore;
  library: LibraryStore;
  places: Places;
  overlays: OverlaysStore;
  clipJobs: ClipJobStore;
  /** Each video's clips: its list, its changes in order, their undo. */
  clips: ClipsStores;
  /** The highlights' posting plans. */
  highlightPlans: HighlightPlans;
  /** Posts going out, one at a time, and how each went. */
  posting: PostingQueue;
}

export function createAppStores(run: RunController = new RunController(), clipJobs: ClipJobStore = sharedClipJobs): AppStores {
  const library = new LibraryStore();
  const clips = new ClipsStores();
  const highlightPlans = new HighlightPlans();
  return {
    run,
    health: new HealthStore(),
    settings: new SettingsStore(),
    library,
    places: new Places({ run, library, clipJobs, clips }),
    overlays: new OverlaysStore(),
    clipJobs,
    clips,
    highlightPlans,
    posting: new PostingQueue(undefined, { clips, highlights: highlightPlans }),
  };
}

/**
 * What runs while the interface is up: the first loads, the window events screens send,
 * the watch loop, and the stores that follow each other. Gives the function that stops it.
 */
export function startApp(stores: AppStores): () => void {
  const { run, places, library, overlays, settings, clipJobs, clips } = stores;
  const stops: (() => void)[] = [];

  void stores.health.check();
  void settings.load();
  void library.reload();
  void stores.highlightPlans.load();

  const openSettings = (e: Event) => {
    overlays.openSettings(((e as CustomEvent).detail as { page?: string } | null)?.page ?? null);
  };
  window.addEventListener(OPEN_SETTINGS_EVENT, openSettings);
  stops.push(() => window.removeEventListener(OPEN_SETTINGS_EVENT, openSettings));
  // The open project's counts follow its clips, whoever changed them.
  stops.push(clips.listen((fileHash, view) => places.clipsChanged(fileHash, view?.clips ?? [])));

  const loop = new WatchLoop({
    run,
    settings: () => settings.get(),
    library: () => library.get().entries,
    onMade: () => void library.reload(),
    clipJobs,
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

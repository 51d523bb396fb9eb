// The state every screen shares, made once at start-up and handed to the root, which
// hands it to every screen. Page-wide stores of one concern (clip jobs, clip style, the
// watch folder) stay module-wide; these are the ones that depend on each other or on the
// one run controller.
import { APP_VERSION } from "../core/contract";
import { whatsNewFor } from "./releaseNotes";
import { clipJobs as sharedClipJobs, type ClipJobStore } from "./clipJobs";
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
}

export function createAppStores(run: RunController = new RunController(), clipJobs: ClipJobStore = sharedClipJobs): AppStores {
  const library = new LibraryStore();
  return {
    run,
    health: new HealthStore(),
    settings: new SettingsStore(),
    library,
    places: new Places({ run, library, clipJobs }),
    overlays: new OverlaysStore(),
    clipJobs,
  };
}

/**
 * What runs while the interface is up: the first loads, the window events screens send,
 * the watch loop, and the stores that follow each other. Gives the function that stops it.
 */
export function startApp(stores: AppStores): () => void {
  const { run, places, library, overlays, settings, clipJobs } = stores;
  const stops: (() => void)[] = [];

  void stores.health.check();
  void settings.load();
  void library.reload();

  const openSettings = (e: Event) => {
    overlays.openSettings(((e as CustomEvent).detail as { page?: string } | null)?.page ?? null);
  };
  const clipsChanged = (e: Event) => {
    const detail = (e as CustomEvent).detail as { fileHash?: string; list?: unknown[] } | null;
    places.clipsChanged(detail?.fileHash, detail?.list);
  };
  window.addEventListener(OPEN_SETTINGS_EVENT, openSettings);
  window.addEventListener("tovu:clips-changed", clipsChanged);
  stops.push(() => {
    window.removeEventListener(OPEN_SETTINGS_EVENT, openSettings);
    window.removeEventListener("tovu:clips-changed", clipsChanged);
  });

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

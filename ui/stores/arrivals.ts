// Files that come in from outside the page: dropped on the window, or opened with Tovu from the
// desktop ("Open with Tovu", a drop on the launcher, a second start), while the window shows
// any screen. Videos open as the home opens them; for anything else the home says why
// for a while.
import { openedFiles } from "../commands/desktop";
import { noteOpened } from "../commands/library";
import { probeVideo } from "../commands/media";
import { isVideoPath, whenNoDialog } from "../core/files";
import { fileName } from "../core/format";
import { leaveField } from "../core/shortcuts";
import type { LinkFetch } from "./linkFetch";
import type { OverlaysStore } from "./overlays";
import type { Places } from "./places";
import { openingErrorText } from "./projectRules";
import type { UnsaidFailures } from "./unsaid";
import { Store } from "./store";

/** How long the home says that what came in was no video. */
export const ARRIVAL_MESSAGE_MS = 6000;

/** What files coming in do: the videos open, anything else gets a sentence. */
export function dropOutcome(paths: string[]): { videos: string[]; message: string | null } {
  const videos = paths.filter(isVideoPath);
  if (videos.length || !paths.length) return { videos, message: null };
  if (paths.length > 1) return { videos, message: "None of those are videos Tovu can open." };
  return { videos, message: `${fileName(paths[0]) || "That file"} isn't a video Tovu can open.` };
}

export interface ArrivalsState {
  /** What the home says about the files that came in last, or null. */
  message: string | null;
}

export interface ArrivalsDeps {
  places: Places;
  overlays: OverlaysStore;
  linkFetch: LinkFetch;
  unsaid: UnsaidFailures;
}

/** Where a failure of what came in while the user was elsewhere waits: said on the home. */
export const HOME_PLACE = "home";

export class Arrivals extends Store<ArrivalsState> {
  private timer: ReturnType<typeof setTimeout> | null = null;
  private started: Promise<void> | null = null;

  constructor(private deps: ArrivalsDeps) {
    super({ message: null });
  }

  /**
   * The files the app was started with ("Open with"), which the window hands out once: asked
   * for once per page, and taken as a drop whenever they come, whatever screen was shown since.
   */
  takeStartFiles(): void {
    this.started ??= openedFiles().then(
      (paths) => void (paths.length > 0 && this.dropped(paths)),
      () => undefined,
    );
  }

  /** Files that reach the projects home: the videos open, anything else is said there. */
  dropped = (paths: string[]): void => {
    if (paths.length) this.deps.linkFetch.clear();
    const { videos, message } = dropOutcome(paths);
    if (videos.length) void this.deps.places.openPaths(videos);
    this.say(message);
  };

  /**
   * Files opened with Tovu from outside, or dropped on the window, on whatever screen it shows. What was being
   * typed is kept as a press elsewhere keeps it (the field is left, and saves on leaving). An
   * arrangement being built takes the videos in; otherwise the user is taken, as the bar's
   * buttons take them (an open settings sheet asked to close first), to the projects home,
   * which takes the files as a drop there. While an open dialog is up they wait for its answer.
   */
  opened = (paths: string[]): void => {
    if (!paths.length) return;
    // A dialog the page asked for is answered on the screen that asked: they wait for it.
    whenNoDialog(() => this.take(paths));
  };

  private take(paths: string[]): void {
    const { places, overlays } = this.deps;
    leaveField();
    overlays.askSettingsToClose();
    const videos = paths.filter(isVideoPath);
    if (places.get().arranging && videos.length) {
      void places.addPathsToArrangement(videos);
      return;
    }
    if (!places.atHome()) places.goHome();
    this.dropped(paths);
  }

  /**
   * A video a link brought down. The user waiting on the home sees it open (what was being
   * typed there is left first, and saves on leaving); one who went on elsewhere is not taken
   * away from it: the video waits on the home as its card.
   */
  fetched = async (path: string): Promise<void> => {
    const { places } = this.deps;
    if (places.atHome() && !this.deps.overlays.get().settingsOpen) {
      leaveField();
      await places.openVideoFile(path);
      return;
    }
    try {
      const probe = await probeVideo(path);
      await noteOpened(probe.fileHash, path, probe.durationS);
    } catch (failure) {
      // No card will come: the home says why, now or when the user is back there.
      this.deps.unsaid.keep(HOME_PLACE, openingErrorText(failure));
      return;
    }
    await places.reloadLibrary();
  };

  private say(message: string | null): void {
    if (this.timer) clearTimeout(this.timer);
    this.timer = message ? setTimeout(() => this.say(null), ARRIVAL_MESSAGE_MS) : null;
    this.update({ message });
  }
}

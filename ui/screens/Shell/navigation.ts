// What the bar's buttons do. Every navigation first asks an open settings sheet to close;
// going home and changing step run as a view transition where the web view has them.
import { flushSync } from "react-dom";
import { scrollBehaviour, stepTransition } from "../../core/motion";
import type { AppStores } from "../../stores/app";
import type { StepKey } from "./steps";

export interface Navigation {
  onHome: () => void;
  onLibrary: () => void;
  onArrange: () => void;
  onSettings: () => void;
  onStep: (key: StepKey) => void;
  onGoToRun: () => void;
  /** Shows Post of that video, opening it first when another is open. */
  onGoToPost: (fileHash: string, sourcePath: string) => void;
  /** Renames the open project; gives the note to show, or fails. */
  onRename: (name: string) => Promise<string | null>;
}

export function navigation({ places, overlays }: Pick<AppStores, "places" | "overlays">): Navigation {
  const leaving = (go: () => void) => () => {
    overlays.askSettingsToClose();
    go();
  };
  return {
    onHome: leaving(() => {
      if (places.atHome()) window.scrollTo({ top: 0, behavior: scrollBehaviour() });
      else stepTransition(() => flushSync(places.goHome));
    }),
    onLibrary: leaving(places.enterLibrary),
    onArrange: leaving(places.arrange),
    onSettings: () => overlays.toggleSettings(),
    onStep: (key) => leaving(() => stepTransition(() => flushSync(() => places.step(key))))(),
    onGoToRun: leaving(places.goToRun),
    onGoToPost: (fileHash, sourcePath) => leaving(() => void places.openPost(fileHash, sourcePath))(),
    onRename: places.rename,
  };
}

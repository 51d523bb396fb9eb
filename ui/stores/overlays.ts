// What the root shows beside the current place: the settings sheet (with the page it opens
// at, and a counter that asks it to close), the landing animation of the home page, the
// release entry and the update found at start.
import type { UpdateFound } from "../commands/update";
import type { Release } from "./releaseNotes";
import { Store } from "./store";

export interface OverlaysState {
  settingsOpen: boolean;
  settingsPage: string | null;
  /** Each increase asks an open settings sheet to close itself. */
  dismissSignal: number;
  landing: boolean;
  /** The release entry shown, or null. */
  whatsNew: Release | null;
  /** An update the start-up check found, offered while no release entry shows. */
  update: UpdateFound | null;
}

export class OverlaysStore extends Store<OverlaysState> {
  constructor() {
    super({ settingsOpen: false, settingsPage: null, dismissSignal: 0, landing: true, whatsNew: null, update: null });
  }

  openSettings(page?: string | null): void {
    const patch: Partial<OverlaysState> = { settingsOpen: true, landing: false };
    if (page !== undefined) patch.settingsPage = page;
    this.update(patch);
  }

  /** The bar's Settings button: opens the sheet, or asks it to close when open. */
  toggleSettings(): void {
    if (this.get().settingsOpen) this.askSettingsToClose();
    else this.openSettings();
  }

  askSettingsToClose(): void {
    this.update({ dismissSignal: this.get().dismissSignal + 1 });
  }

  closeSettings = (): void => {
    this.update({ settingsOpen: false });
  };

  endLanding(): void {
    this.update({ landing: false });
  }

  showWhatsNew(release: Release): void {
    this.update({ whatsNew: release, landing: false });
  }

  closeWhatsNew = (): void => {
    this.update({ whatsNew: null });
  };

  offerUpdate(update: UpdateFound): void {
    this.update({ update });
  }

  closeUpdate = (): void => {
    this.update({ update: null });
  };
}

/** Asks the root to open the settings sheet at a page (the widgets have no store of their own for it). */
export function openSettingsPage(page: string): void {
  window.dispatchEvent(new CustomEvent("tovu:open-settings", { detail: { page } }));
}

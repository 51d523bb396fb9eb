// What the root shows beside the current place: the settings sheet (with the page it opens
// at, and a counter that asks it to close), the problem report sheet, the landing animation
// of the home page, the release entry and the update found at start. Any screen or widget
// asks for them through these operations.
import type { UpdateFound } from "../commands/update";
import { currentRelease, type Release } from "./releaseNotes";
import { Store } from "./store";

export interface OverlaysState {
  settingsOpen: boolean;
  settingsPage: string | null;
  /** Each ask to open the sheet at a page counts, so an open sheet can switch to it. */
  settingsAsk: number;
  /** Each increase asks an open settings sheet to close itself. */
  dismissSignal: number;
  landing: boolean;
  /** Each end of the return landing on the drop tile counts. */
  landed: number;
  /** The release entry shown, or null. */
  whatsNew: Release | null;
  /** An update the start-up check found, offered while no release entry shows. */
  update: UpdateFound | null;
  /** How the sign-in was asked for last ("in" from the account menu, "new" when AI was wanted). */
  signInFace: string | null;
  /** The problem report asked for, with the place it was asked from (null: the current place). */
  report: ReportAsk | null;
}

export interface ReportAsk {
  /** Counts the asks, so each opening is a fresh sheet. */
  n: number;
  where: string | null;
}

export class OverlaysStore extends Store<OverlaysState> {
  private reports = 0;

  constructor() {
    super({ settingsOpen: false, settingsPage: null, settingsAsk: 0, dismissSignal: 0, landing: true, landed: 0, whatsNew: null, update: null, signInFace: null, report: null });
  }

  openSettings(page?: string | null): void {
    const patch: Partial<OverlaysState> = { settingsOpen: true, landing: false };
    if (page !== undefined) patch.settingsPage = page;
    if (page) patch.settingsAsk = this.get().settingsAsk + 1;
    this.update(patch);
  }

  /** Remembers how the sign-in was asked for and opens the account page. */
  openSignIn(face: string): void {
    this.update({ signInFace: face });
    this.openSettings("account");
  }

  /** Opens the problem report from `where`, or from the current place; an open one stays as it is. */
  openReport = (where?: string): void => {
    const { report } = this.get();
    if (report) return;
    this.update({ report: { n: (this.reports += 1), where: where ?? null } });
  };

  closeReport = (): void => {
    this.update({ report: null });
  };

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

  /** The return landing reached the drop tile and is gone. */
  landedOnTile(): void {
    this.update({ landing: false, landed: this.get().landed + 1 });
  }

  showWhatsNew(release: Release): void {
    this.update({ whatsNew: release, landing: false });
  }

  /** The release entry of this version, when there is one. */
  showLatestWhatsNew(): void {
    const release = currentRelease();
    if (release) this.showWhatsNew(release);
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

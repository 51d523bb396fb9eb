// The settings as every settings command answers them, for every screen: null until they
// arrive, and null when reading them failed (screens then use defaults). This store is their
// one owner on the page: every save (preferences, the clip style, brand kits) lands here, so
// whatever reads them sees a change at once.
import * as settingsCommands from "../commands/settings";
import type { Preferences, SettingsView } from "../commands/settings";
import { Store } from "./store";

export type { SettingsView } from "../commands/settings";

/** Whether AI picks moments: switched on, and a key or pass is there. */
export function aiOn(settings: SettingsView | null | undefined): boolean {
  return !!settings?.useApi && (!!settings.hasKey || settings.aiVia === "pass" || settings.aiVia === "key");
}

/** What one kind of save writes, as its answer holds it, laid over the settings shown. */
export type OwnPart = (answer: SettingsView, now: SettingsView) => Partial<SettingsView>;

/** The part of an answer under these keys. */
export const answerKeys =
  (...keys: (keyof SettingsView)[]): OwnPart =>
  (answer) =>
    Object.fromEntries(keys.filter((k) => k in answer).map((k) => [k, answer[k]]));

export class SettingsStore extends Store<SettingsView | null> {
  constructor() {
    super(null);
  }

  private saving: Promise<unknown> = Promise.resolve();
  /** Counts every save asked, so a read that overlapped one is not taken over it. */
  private saves = 0;
  /** The saves of each kind (`send`'s `kind`) last asked, so an older answer never wins. */
  private latest = new Map<string, number>();

  async load(): Promise<void> {
    const view = await settingsCommands.settings().catch(() => null);
    if (view || !this.get()) this.set(view);
  }

  /**
   * Reads the settings again (the window came back, the account changed). A failure keeps
   * what is shown, and a save asked meanwhile wins over what this read brings.
   */
  async reread(): Promise<void> {
    const saves = this.saves;
    await this.saving.catch(() => undefined);
    await this.readAfresh(saves);
  }

  /**
   * Reads the settings now; a failure keeps what is shown, and a save asked since `saves`
   * (by default: since this call) wins over what the read brings.
   */
  async readAfresh(saves = this.saves): Promise<void> {
    const view = await settingsCommands.settings().catch(() => null);
    if (view && this.saves === saves) this.set(view);
  }

  /** Shows a change before its save answers; nothing before the settings have arrived. */
  show(patch: Partial<SettingsView>): void {
    const view = this.get();
    if (view) this.set({ ...view, ...patch });
  }

  /**
   * Sends a change whose answer is the settings. Sends of one kind go out as asked and the
   * answer to the latest of them becomes the settings (only its `own` part when a send of
   * another kind was asked after it); an older one's answer arriving later is dropped. Gives
   * the answer, or null when a newer send of the kind made it stale. A failure
   * is the caller's to show (and to undo what it showed).
   */
  async send(kind: string, command: () => Promise<SettingsView>, own?: OwnPart): Promise<SettingsView | null> {
    const n = ++this.saves;
    this.latest.set(kind, n);
    const view = await command();
    if (this.latest.get(kind) !== n) return null;
    this.take(n, view, own);
    return view;
  }

  /**
   * Takes the answer of save number `n`. When a save of another kind was asked after it, the
   * answer may have been written before that one (which shows already, answered or not): then
   * only what this save wrote (`own`) is taken from it, over the settings shown.
   */
  private take(n: number, view: SettingsView, own?: OwnPart): void {
    const now = this.get();
    if (own && now && this.saves !== n) this.set({ ...now, ...own(view, now) });
    else this.set(view);
  }

  /**
   * Saves preferences one save at a time, in the order asked, so the settings file ends with
   * the latest value even when the native side would finish two saves out of order. The
   * answer of each save becomes the settings; a failure is the caller's to show.
   */
  savePreferences(preferences: Preferences): Promise<SettingsView> {
    const n = ++this.saves;
    const run = this.saving.catch(() => undefined).then(() => settingsCommands.setPreferences(preferences));
    this.saving = run;
    return run.then((view) => {
      this.take(n, view, answerKeys(...(Object.keys(preferences) as (keyof SettingsView)[])));
      return view;
    });
  }
}

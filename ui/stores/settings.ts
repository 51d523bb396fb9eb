// The settings as every settings command answers them, for every screen: null until they
// arrive, and null when reading them failed (screens then use defaults). This store is their
// one owner on the page: every save (preferences, the clip style, brand kits) lands here, so
// whatever reads them sees a change at once.
import * as settingsCommands from "../commands/settings";
import type { Preferences, SettingsView } from "../commands/settings";
import { Lines } from "./line";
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

/** The part of the settings the AI key, the AI pass and the account commands write. */
export const accountPart = answerKeys("hasKey", "aiVia", "passHint", "keySource", "keyHint", "hasStockKey", "stockKeyHint");

export class SettingsStore extends Store<SettingsView | null> {
  constructor() {
    super(null);
  }

  /** One line per kind of record (preferences, the clip style, the kits, each project's style …). */
  private lines = new Lines<SettingsView>("settings:");
  /** The settings as the native side last gave them: each answer's own part laid over the last. */
  private stored: SettingsView | null = null;
  /** Counts every save and read asked, so an answer that a later one may contradict is not taken whole. */
  private asked = 0;
  private reading = 0;

  /** The first read: shown unless a save or read was asked meanwhile; a failure shows null while nothing is shown. */
  async load(): Promise<void> {
    const n = ++this.asked;
    const view = await settingsCommands.settings().catch(() => null);
    if (view && this.asked === n) this.takeRead(view);
    else if (!view && !this.get()) this.set(null);
  }

  /**
   * Reads the settings again (the window came back, the account changed, a sheet opened), after
   * the saves on their way. A failure keeps what is shown; the answer is shown only when no save
   * or read was asked after it.
   */
  async reread(): Promise<void> {
    const n = ++this.asked;
    this.reading += 1;
    try {
      if (this.lines.busy() > 0) await this.lines.settled();
      const view = await settingsCommands.settings().catch(() => null);
      if (view && this.asked === n) this.takeRead(view);
    } finally {
      this.reading -= 1;
    }
  }

  private takeRead(view: SettingsView): void {
    this.stored = view;
    this.set(view);
  }

  /** Shows a change before its save answers; nothing before the settings have arrived. */
  show(patch: Partial<SettingsView>): void {
    const view = this.get();
    if (view) this.set({ ...view, ...patch });
  }

  /**
   * Sends a change whose answer is the settings. Sends of one kind go out one at a time, in the
   * order asked; `command` gets the settings as stored by then (the earlier changes of its kind
   * applied). The answer of the latest send of its kind is shown: whole when nothing else is on
   * its way or was asked since, else only its `own` part over the settings shown. Gives that
   * answer, or null when a newer send of the kind made it stale (whose outcome then decides, a
   * failure too). A failure of the latest send is the caller's to show (and to undo what it showed).
   */
  async send(kind: string, command: (stored: SettingsView | null) => Promise<SettingsView>, own?: OwnPart): Promise<SettingsView | null> {
    const n = ++this.asked;
    const line = this.lines.of(kind);
    const sent = line.save(() => command(this.stored ?? this.get()));
    const latest = line.mark();
    let view: SettingsView;
    try {
      view = await sent;
    } catch (failure) {
      if (latest()) throw failure;
      return null;
    }
    this.stored = own && this.stored ? { ...this.stored, ...own(view, this.stored) } : view;
    if (!latest()) return null;
    this.answered(view, own, n);
    return view;
  }

  /**
   * Takes an answer that holds the settings: whole when nothing else is on its way or was asked
   * since `n`, else only its `own` part over the settings shown, so one kind's answer never puts
   * back another kind's older state.
   */
  private answered(view: SettingsView, own: OwnPart | undefined, n: number): void {
    const now = this.get();
    const alone = this.asked === n && this.reading === 0 && this.lines.busy() <= 0;
    if (own && now && !alone) this.set({ ...now, ...own(view, now) });
    else this.set(view);
  }

  /**
   * For a command that answers the settings after waiting on the user (a sign-in by e-mail):
   * notes the ask now, outside any line, and gives the function that takes its answer, whole
   * only when nothing was asked of the settings since.
   */
  asking(own: OwnPart): (view: SettingsView) => void {
    const n = ++this.asked;
    return (view) => {
      this.stored = this.stored ? { ...this.stored, ...own(view, this.stored) } : view;
      this.answered(view, own, n);
    };
  }

  /** Saves preferences through their line; a failure of the latest is the caller's to show. */
  savePreferences(preferences: Preferences): Promise<SettingsView | null> {
    return this.send("preferences", () => settingsCommands.setPreferences(preferences), answerKeys(...(Object.keys(preferences) as (keyof SettingsView)[])));
  }
}

// The settings as every settings command answers them, for every screen: null until they
// arrive, and null when reading them failed (screens then use defaults).
import * as settingsCommands from "../commands/settings";
import type { Preferences, SettingsView } from "../commands/settings";
import { Store } from "./store";

export type { SettingsView } from "../commands/settings";

/** Whether AI picks moments: switched on, and a key or pass is there. */
export function aiOn(settings: SettingsView | null | undefined): boolean {
  return !!settings?.useApi && (!!settings.hasKey || settings.aiVia === "pass" || settings.aiVia === "key");
}

export class SettingsStore extends Store<SettingsView | null> {
  constructor() {
    super(null);
  }

  private saving: Promise<unknown> = Promise.resolve();

  async load(): Promise<void> {
    this.set(await settingsCommands.settings().catch(() => null));
  }

  /**
   * Reads the settings again (the window came back, the account changed). A failure keeps
   * what is shown, and a save asked meanwhile wins over what this read brings.
   */
  async reread(): Promise<void> {
    const saving = this.saving;
    await saving.catch(() => undefined);
    const view = await settingsCommands.settings().catch(() => null);
    if (view && this.saving === saving) this.set(view);
  }

  /**
   * Saves preferences one save at a time, in the order asked, so the settings file ends with
   * the latest value even when the native side would finish two saves out of order. The
   * answer of each save becomes the settings; a failure is the caller's to show.
   */
  savePreferences(preferences: Preferences): Promise<SettingsView> {
    const run = this.saving.catch(() => undefined).then(() => settingsCommands.setPreferences(preferences));
    this.saving = run;
    return run.then((view) => {
      this.set(view);
      return view;
    });
  }
}

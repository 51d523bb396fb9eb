// The settings as every settings command answers them, for every screen: null until they
// arrive, and null when reading them failed (screens then use defaults).
import * as settingsCommands from "../commands/settings";
import type { SettingsView } from "../commands/settings";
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

  async load(): Promise<void> {
    this.set(await settingsCommands.settings().catch(() => null));
  }
}

// Onboarding's end: a pasted key is stored as an AI pass or as an own AI key (its failure
// ignored), then the preferences with this version as the one seen; the settings become
// the answer, or are read afresh when that failed.
import * as account from "../../commands/account";
import * as settingsCommands from "../../commands/settings";
import type { Preferences } from "../../commands/settings";
import { APP_VERSION, isAiPass } from "../../core/contract";
import type { AppStores } from "../../stores/app";

export async function finishOnboarding(
  { settings, overlays }: Pick<AppStores, "settings" | "overlays">,
  preferences: Preferences,
  key: string | null,
): Promise<void> {
  overlays.endLanding();
  if (key) await (isAiPass(key) ? account.setAiPass(key) : settingsCommands.setApiKey(key)).catch(() => undefined);
  try {
    settings.set(await settingsCommands.setPreferences({ ...preferences, seenVersion: APP_VERSION }));
  } catch {
    await settings.load();
  }
}

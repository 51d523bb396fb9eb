// Onboarding's end. The screen writes the set-up defaults, the clip style and the watch
// folder, then hands the preferences to the root's part: a pasted key is stored as an AI
// pass or as an own AI key (its failure ignored), then the preferences with this version as
// the one seen. Each goes through the settings store's line of its kind, whose answer shows
// (only its own part when another save is on its way), or are read afresh when that failed; the
// failure's text comes back so the screen can say so and keep the user's answers.
import * as account from "../../commands/account";
import * as settingsCommands from "../../commands/settings";
import type { Preferences } from "../../commands/settings";
import { APP_VERSION, isAiPass } from "../../core/contract";
import { errorText } from "../../core/format";
import type { AppStores } from "../../stores/app";
import { accountPart } from "../../stores/settings";
import { preferencesOf, type Choices } from "./choices";

export const SIGN_IN_AFTER_MS = 700;

/** The root's part of finishing: gives null once saved, else the failure's text. */
export async function finishOnboarding(
  { settings, overlays }: Pick<AppStores, "settings" | "overlays">,
  preferences: Preferences,
  key: string | null,
): Promise<string | null> {
  overlays.endLanding();
  if (key) await settings.send("account", () => (isAiPass(key) ? account.setAiPass(key) : settingsCommands.setApiKey(key)), accountPart).catch(() => undefined);
  try {
    await settings.savePreferences({ ...preferences, seenVersion: APP_VERSION });
    return null;
  } catch (failure) {
    await settings.load();
    return errorText(failure);
  }
}

/** "Start using Tovu": everything the sentence chose, then the root's part. */
export async function finishWithChoices(
  stores: Pick<AppStores, "settings" | "overlays" | "watch" | "clipStyle" | "answers">,
  choices: Choices,
  hasAi: boolean,
): Promise<string | null> {
  stores.answers.saveDefaults(stores.settings.get(), { make: choices.make, kinds: choices.kinds });
  try {
    await stores.clipStyle.loadStyles();
    await stores.clipStyle.changeStyle({ captions: choices.caps, length: choices.clipLen });
  } catch {
    // the clip style keeps what it had
  }
  if (choices.watch) await stores.watch.choose(choices.watch).catch(() => undefined);
  const failed = await finishOnboarding(stores, preferencesOf(choices), null);
  if (!failed && choices.ai && !hasAi) setTimeout(() => stores.overlays.openSignIn("new"), SIGN_IN_AFTER_MS);
  return failed;
}

/** "Skip setup": only the mark that onboarding is done. */
export const skipOnboarding = (stores: Pick<AppStores, "settings" | "overlays">) =>
  finishOnboarding(stores, { onboarded: true }, null);

// The New projects page's state: what it shows while a save is on its way (each goes through
// the settings store's line of its kind, and the newest send of it wins; a failure reads the
// settings again), the block open, and the values of every row.
import { useEffect, useRef, useState } from "react";
import * as settingsCommands from "../../commands/settings";
import type { ClipStyleRecord, Preferences, SettingsView } from "../../commands/settings";
import { useStore } from "../../core/hooks";
import { useAppStores } from "../../stores/appStores";
import { STYLE_DEFAULTS } from "../../stores/clipStyle";
import { answerKeys } from "../../stores/settings";
import { SETTINGS_FAILURES, useSayHereOr } from "../../stores/unsaid";
import type { ProjectDefaults } from "../../stores/projectAnswers";
import { madeByDefault } from "./sheet";
import { notSaved } from "../../widgets/style/rows";
import { blockAsked, languageNote, paceOf, readAdvanced, SCROLL_AFTER_MS, type Advanced, type BlockKey, type SettingsPageProps } from "./newProjects";
import { SHAPE } from "../../core/contract";

export function useNewProjects({ settings, openBlock }: Pick<SettingsPageProps, "settings" | "openBlock">) {
  const { clipStyle: clipStyleStore, answers, settings: settingsStore, unsaid } = useAppStores();
  const styleState = useStore(clipStyleStore);
  useStore(answers);
  const [open, setOpen] = useState<BlockKey | null>(() => blockAsked(openBlock));
  const [advancedShown, setAdvancedShown] = useState<Advanced | null>(null);
  const [advancedError, setAdvancedError] = useState<string | null>(null);
  const [prefsShown, setPrefsShown] = useState<Preferences>({});
  const [prefsError, setPrefsError] = useState<{ text: string; at: string } | null>(null);
  const blocks = useRef<Partial<Record<BlockKey, HTMLDivElement | null>>>({});

  useEffect(() => {
    void clipStyleStore.loadStyles();
  }, []);

  // Opened for an advanced section: that block comes into view once the page has settled.
  useEffect(() => {
    const asked = blockAsked(openBlock);
    setOpen(asked);
    if (!asked) return;
    const timer = setTimeout(() => blocks.current[asked]?.scrollIntoView?.({ block: "start", behavior: "smooth" }), SCROLL_AFTER_MS);
    return () => clearTimeout(timer);
  }, [openBlock]);

  const view: SettingsView = { ...settings, ...prefsShown };
  const advanced = advancedShown ?? readAdvanced(settings.advanced);
  const clip = styleState.clipStyle ?? { ...STYLE_DEFAULTS, ...(settings.clipStyle ?? {}) };
  const fresh = answers.fresh(view);
  const stored = answers.defaults();
  const kinds = stored.kinds?.length ? stored.kinds : [fresh.kind];
  const make = madeByDefault(stored);

  const readAgain = () => void settingsStore.reread();

  // A refusal that lands after the page went is the sheet's to say.
  const say = useSayHereOr(unsaid, SETTINGS_FAILURES);
  /** Sends a save of one kind; the latest's answer clears what shows meanwhile, its failure says so. */
  const send = (sent: Promise<unknown>, settle: () => void, failed: (text: string) => void) =>
    void sent.then(
      (answer) => answer !== null && settle(),
      (failure) => {
        settle();
        const text = notSaved(failure);
        say(text, () => failed(text));
        readAgain();
      },
    );

  const changeAdvanced = (patch: Partial<Advanced>) => {
    // The advanced record is sent whole: worked out on it as stored when it goes out.
    const next = { ...advanced, ...patch };
    setAdvancedShown(next);
    setAdvancedError(null);
    send(
      settingsStore.send("advanced", (stored) => settingsCommands.setAdvanced({ ...readAdvanced(stored?.advanced), ...patch }), answerKeys("advanced")),
      () => setAdvancedShown(null),
      setAdvancedError,
    );
  };

  /** Saves preferences; a failure shows at the rows named by `at`. */
  const changePrefs = (patch: Preferences, at = "rows") => {
    setPrefsShown((shown) => ({ ...shown, ...patch }));
    setPrefsError(null);
    send(settingsStore.savePreferences(patch), () => setPrefsShown({}), (text) => setPrefsError({ text, at }));
  };

  const changeDefaults = (patch: ProjectDefaults) => void answers.saveDefaults(view, patch);
  /** Saves the clip style; a refusal springs back and shows at the rows named by `at`. */
  const changeClip = (patch: ClipStyleRecord, at = "rows") => {
    setPrefsError(null);
    void clipStyleStore.changeClipStyle(patch).catch((failure) => {
      const text = notSaved(failure);
      say(text, () => setPrefsError({ text, at }));
    });
  };

  const lang = languageNote(view, clip.language);
  const framed = clip.format === SHAPE.tall || clip.format === SHAPE.square;
  const pace = paceOf(view.defaultPace);

  return { open, setOpen, blocks, view, advanced, clip, fresh, kinds, make, prefsError, advancedError, changeAdvanced, changePrefs, changeDefaults, changeClip, lang, framed, pace };
}

// The settings sheet's state: the page shown and the block it opens at, what the pages
// read once on opening, closing (with its fade), switching pages, saving preferences, and
// turning AI on once a sign-in or key arrives after the user asked for it.
import { useEffect, useRef, useState } from "react";
import * as desktop from "../../commands/desktop";
import type { HealthAnswer } from "../../commands/desktop";
import * as media from "../../commands/media";
import type { Preferences } from "../../commands/settings";
import { notSaved } from "../../widgets/style/rows";
import { useShortcuts, useStore } from "../../core/hooks";
import { motionMs, scrollBehaviour } from "../../core/motion";
import type { ThemeChoice } from "../../core/theme";
import { useAppStores } from "../../stores/appStores";
import { SETTINGS_FAILURES, useSayFailure } from "../../stores/unsaid";
import { useConnections, useOpenPlatforms } from "../../stores/useConnections";
import { usePassStatus } from "../../widgets/account/TopBarAccount";
import type { Cleared } from "./ComputerPage";
import { useClaudeConnect } from "./GeneralPage";
import { SCROLL_AFTER_MS } from "./newProjects";
import { CLOSING_MS, firstPage, madeByDefault, hasPass, useAiPress, wishFulfilled, type CacheBytes, type PageKey } from "./sheet";
import { useInertSiblings } from "./useInertSiblings";

/** Pages another screen may switch an open sheet to. */
const SWITCHABLE: string[] = ["account", "ai"];

export function useSettingsSheet() {
  const { overlays, settings: settingsStore, editorPrefs, theme: themeManager, answers, unsaid } = useAppStores();
  const { dismissSignal, settingsPage, settingsAsk } = useStore(overlays);
  const settings = useStore(settingsStore);
  const [arrived, setArrived] = useState(false);
  const [page, setPage] = useState<PageKey>(() => firstPage(settingsPage));
  /** The section or block the shown page was asked to open at. */
  const [openBlock, setOpenBlock] = useState<string | null>(settingsPage);
  const [health, setHealth] = useState<HealthAnswer | null>(null);
  const [cacheBytes, setCacheBytes] = useState<CacheBytes>("measuring");
  const [cleared, setCleared] = useState<Cleared | null>(null);
  const [clearing, setClearing] = useState(false);
  const claude = useClaudeConnect();
  const [saveError, setSaveError] = useState<string | null>(null);
  const [theme, setTheme] = useState<ThemeChoice>(() => themeManager.choice());
  const [closing, setClosing] = useState(false);
  const [element, setElement] = useState<HTMLDivElement | null>(null);
  const content = useRef<HTMLDivElement>(null);
  const wantsAi = useRef(false);
  const firstDismiss = useRef(dismissSignal);
  const connections = useConnections();
  const open = useOpenPlatforms();
  const passStatus = usePassStatus(hasPass(settings));
  const prefs = useStore(editorPrefs);
  useStore(answers);

  useInertSiblings(element);

  useEffect(() => {
    let live = true;
    // Read afresh on opening; a save made meanwhile wins over what the read brings.
    void settingsStore.reread().then(() => live && setArrived(true));
    desktop.health().then((h) => live && setHealth(h), () => undefined);
    media.cacheSize().then((n) => live && setCacheBytes(n), () => live && setCacheBytes(null));
    return () => {
      live = false;
    };
  }, [settingsStore]);

  const close = () => setClosing(true);
  useEffect(() => {
    if (!closing) return;
    const timer = setTimeout(overlays.closeSettings, motionMs(CLOSING_MS));
    return () => clearTimeout(timer);
  }, [closing, overlays]);
  useEffect(() => {
    if (dismissSignal !== firstDismiss.current) close();
  }, [dismissSignal]);
  useShortcuts("Settings", [{ key: "escape", does: "closes settings", whileTyping: true, run: close }], true);

  // Another screen may switch the open sheet to the account or AI page.
  const firstAsk = useRef(settingsAsk);
  useEffect(() => {
    if (settingsAsk === firstAsk.current) return;
    if (settingsPage && SWITCHABLE.includes(settingsPage)) setPage(settingsPage as PageKey);
  }, [settingsAsk]); // eslint-disable-line react-hooks/exhaustive-deps

  // A block of another page (Brand kit's captions, say) is scrolled to once that page is shown.
  // The scroll waits for the page to settle, and is dropped when the sheet closes first.
  const scrollTimer = useRef<ReturnType<typeof setTimeout> | null>(null);
  useEffect(() => () => {
    if (scrollTimer.current) clearTimeout(scrollTimer.current);
  }, []);
  const scrollTo = (to: PageKey, block: string) => {
    if (scrollTimer.current) clearTimeout(scrollTimer.current);
    scrollTimer.current = setTimeout(() => {
      scrollTimer.current = null;
      const target = content.current?.querySelector(`[data-block="${CSS.escape(block)}"], #${CSS.escape(`${to}-${block}`)}`);
      // A document without layout (a test's) has no scrolling.
      target?.scrollIntoView?.({ behavior: scrollBehaviour(), block: "start" });
    }, SCROLL_AFTER_MS);
  };

  // A sign-in or key that arrives after the user asked for AI turns it on.
  useEffect(() => {
    if (!wishFulfilled(wantsAi.current, settings)) return;
    wantsAi.current = false;
    void savePreferences({ useApi: true });
  }, [settings]);

  const preferenceRefused = useSayFailure(unsaid, SETTINGS_FAILURES, setSaveError);
  const savePreferences = (p: Preferences) => {
    setSaveError(null);
    return settingsStore.savePreferences(p).catch((e) => {
      preferenceRefused(notSaved(e));
      throw e;
    });
  };
  const onPreferences = (p: Preferences) => void savePreferences(p).catch(() => undefined);
  const onUseAi = (on: boolean) => {
    const step = useAiPress(settings, on);
    if ("signIn" in step) {
      wantsAi.current = true;
      overlays.openSignIn("new");
      return;
    }
    wantsAi.current = false;
    onPreferences({ useApi: step.save });
  };
  const goTo = (key: string, block?: string) => {
    const next = firstPage(key);
    setPage(next);
    setOpenBlock(next === "new" && key !== "new" ? key : null);
    content.current?.scrollTo?.({ top: 0 });
    if (block) scrollTo(next, block);
  };

  const facts = {
    settings,
    theme,
    make: madeByDefault(answers.defaults()),
    captionStyles: prefs.captionStyles.length,
    connections,
    passStatus,
    cacheBytes,
    now: Date.now(),
  };

  return {
    settings, arrived, page, openBlock, health, cacheBytes, setCacheBytes, cleared, setCleared, clearing, setClearing, claude, saveError, setTheme, closing, setElement, content,
    connections, open, facts, close, goTo, savePreferences, onPreferences, onUseAi,
  };
}

export type SettingsSheetState = ReturnType<typeof useSettingsSheet>;

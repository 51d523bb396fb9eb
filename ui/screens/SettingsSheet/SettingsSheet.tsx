// The settings sheet: eight pages in a side bar, each change applied at once. While it is
// open everything beside it is inert; it closes on "×", Escape, a press on the backdrop, or
// when the root asks (a navigation elsewhere).
import { useEffect, useRef, useState, type ReactNode } from "react";
import * as desktop from "../../commands/desktop";
import type { HealthAnswer } from "../../commands/desktop";
import * as media from "../../commands/media";
import * as settingsCommands from "../../commands/settings";
import type { Preferences, SettingsView } from "../../commands/settings";
import { errorText } from "../../core/format";
import { useShortcuts, useStore } from "../../core/hooks";
import { motionMs, scrollBehaviour } from "../../core/motion";
import type { ThemeChoice } from "../../core/theme";
import { themeManager } from "../../stores/themeManager";
import { editorPrefs } from "../../stores/editorPrefs";
import { readDefaults } from "../../stores/projectAnswers";
import { useConnections, useOpenPlatforms } from "../../stores/socialConnections";
import { AccountPage } from "../../widgets/account/AccountPage";
import { openSignIn, usePassStatus } from "../../widgets/account/TopBarAccount";
import { BrandKitEditor } from "../../widgets/brand";
import { CHANGED_TITLE } from "../../widgets/style/rows";
import { useAppStores } from "../../stores/appStores";
import { AiPage } from "./AiPage";
import { ComputerPage, type Cleared } from "./ComputerPage";
import { GeneralPage } from "./GeneralPage";
import { PostingPage } from "./PostingPage";
import { NewProjectsPage } from "./NewProjectsPage";
import { SCROLL_AFTER_MS } from "./newProjects";
import { ALARM, CLOSING_MS, firstPage, hasPass, PAGES, pageChanged, pageStatus, pageTitle, useAiPress, wishFulfilled, type PageKey } from "./sheet";
import { StyleKitPage } from "./StyleKitPage";

const OPEN_EVENT = "tovu:open-settings";
/** Pages another screen may switch an open sheet to. */
const SWITCHABLE: string[] = ["account", "ai"];

/**
 * Makes every other element beside `element` in its parent inert while mounted. The top bar
 * stays live (its places close the sheet), so a sibling that holds it has its other parts
 * made inert instead.
 */
function useInertSiblings(element: HTMLElement | null): void {
  useEffect(() => {
    const parent = element?.parentElement;
    if (!element || !parent) return;
    const made: HTMLElement[] = [];
    for (const child of Array.from(parent.children)) {
      if (child === element || !(child instanceof HTMLElement)) continue;
      const bar = Array.from(child.children).find((c) => c.tagName === "HEADER");
      const targets = bar ? Array.from(child.children).filter((c) => c !== bar) : [child];
      for (const target of targets) {
        if (target instanceof HTMLElement && !target.hasAttribute("inert")) made.push(target);
      }
    }
    for (const target of made) target.setAttribute("inert", "");
    return () => {
      for (const target of made) target.removeAttribute("inert");
    };
  }, [element]);
}

export function SettingsSheet() {
  const { overlays, settings: settingsStore } = useAppStores();
  const { dismissSignal, settingsPage } = useStore(overlays);
  const settings = useStore(settingsStore);
  const [arrived, setArrived] = useState(false);
  const [page, setPage] = useState<PageKey>(() => firstPage(settingsPage));
  /** The section or block the shown page was asked to open at. */
  const [openBlock, setOpenBlock] = useState<string | null>(settingsPage);
  const [health, setHealth] = useState<HealthAnswer | null>(null);
  const [cacheBytes, setCacheBytes] = useState<number | null>(null);
  const [cleared, setCleared] = useState<Cleared | null>(null);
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
  const prefs = useStore(editorPrefs());

  useInertSiblings(element);

  useEffect(() => {
    let live = true;
    settingsCommands.settings().then(
      (view) => {
        if (!live) return;
        settingsStore.set(view);
        setArrived(true);
      },
      () => live && setArrived(true),
    );
    desktop.health().then((h) => live && setHealth(h), () => undefined);
    media.cacheSize().then((n) => live && setCacheBytes(n), () => undefined);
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
  useEffect(() => {
    const onOpen = (e: Event) => {
      const asked = ((e as CustomEvent).detail as { page?: unknown } | null)?.page;
      if (typeof asked === "string" && SWITCHABLE.includes(asked)) setPage(asked as PageKey);
    };
    window.addEventListener(OPEN_EVENT, onOpen);
    return () => window.removeEventListener(OPEN_EVENT, onOpen);
  }, []);

  // A block of another page (Brand kit's captions, say) is scrolled to once that page is shown.
  const scrollTo = (to: PageKey, block: string) => {
    setTimeout(() => {
      const target = content.current?.querySelector(`[data-block="${CSS.escape(block)}"], #${CSS.escape(`${to}-${block}`)}`);
      target?.scrollIntoView({ behavior: scrollBehaviour(), block: "start" });
    }, SCROLL_AFTER_MS);
  };

  // A sign-in or key that arrives after the user asked for AI turns it on.
  useEffect(() => {
    if (!wishFulfilled(wantsAi.current, settings)) return;
    wantsAi.current = false;
    void savePreferences({ useApi: true });
  }, [settings]);

  const onSettings = (view: SettingsView) => settingsStore.set(view);
  const savePreferences = (p: Preferences) => {
    setSaveError(null);
    return settingsStore.savePreferences(p).catch((e) => {
      setSaveError(`That didn't save. ${errorText(e)}`);
      throw e;
    });
  };
  const onPreferences = (p: Preferences) => void savePreferences(p).catch(() => undefined);
  const onUseAi = (on: boolean) => {
    const step = useAiPress(settings, on);
    if ("signIn" in step) {
      wantsAi.current = true;
      openSignIn("new");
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

  const make = readDefaults().make;
  const facts = {
    settings,
    theme,
    make: typeof make === "string" ? make : null,
    captionStyles: prefs.captionStyles.length,
    connections,
    passStatus,
    cacheBytes,
    now: Date.now(),
  };
  const info = PAGES.find((p) => p.key === page)!;

  let body: ReactNode = <p role="status">Opening…</p>;
  if (arrived && settings) {
    switch (page) {
      case "general":
        body = <GeneralPage settings={settings} savePreferences={savePreferences} onPreferences={onPreferences} onTheme={setTheme} />;
        break;
      case "machine":
        body = <ComputerPage settings={settings} health={health} cacheBytes={cacheBytes} onCacheBytes={setCacheBytes} cleared={cleared} onCleared={setCleared} onPreferences={onPreferences} />;
        break;
      case "ai":
        body = <AiPage settings={settings} onSettings={onSettings} onUseAi={onUseAi} />;
        break;
      case "posting":
        body = <PostingPage open={open} connections={connections} />;
        break;
      case "account":
        body = <AccountPage settings={settings} onSettings={onSettings} />;
        break;
      case "new":
        body = <NewProjectsPage settings={settings} onSettings={onSettings} openBlock={openBlock} onPage={goTo} />;
        break;
      case "media":
        body = <StyleKitPage settings={settings} onSettings={onSettings} openBlock={null} onPage={goTo} />;
        break;
      case "brand":
        body = <BrandKitEditor />;
        break;
      default:
        body = null;
    }
  } else if (arrived) {
    body = <p className={ALARM}>The settings could not be read.</p>;
  }

  return (
    <div ref={setElement} className={`fixed inset-x-0 bottom-0 top-14 z-[25] transition-opacity duration-300 ${closing ? "opacity-0" : "opacity-100"}`}>
      <div aria-hidden="true" data-testid="settings-backdrop" className="absolute inset-0 bg-black/40" onMouseDown={close} />
      <div
        role="dialog"
        aria-modal="true"
        aria-label="Settings"
        className={`absolute inset-y-5 left-1/2 flex w-[min(60rem,calc(100vw-3rem))] -translate-x-1/2 overflow-hidden rounded-2xl border border-line bg-ground font-body text-ink shadow-2xl transition-transform duration-300 ${closing ? "translate-y-4" : ""}`}
      >
        <nav aria-label="Settings pages" className="flex w-52 shrink-0 flex-col gap-0.5 overflow-y-auto border-r border-line p-3">
          <h2 className="mb-3 px-2 font-display text-2xl uppercase">Settings</h2>
          {PAGES.map((p) => {
            const status = pageStatus(p.key, facts);
            return (
              <button
                key={p.key}
                type="button"
                title={pageTitle(p, status)}
                aria-current={p.key === page ? "page" : undefined}
                onClick={() => goTo(p.key)}
                className={`flex items-center gap-2 rounded-lg px-2 py-1.5 text-left ${p.key === page ? "bg-line" : "hover:bg-line/60"}`}
              >
                <span className="min-w-0 flex-1">
                  <span className="block text-sm font-medium">{p.short}</span>
                  <span className="block truncate text-xs opacity-60">{status}</span>
                </span>
                {pageChanged(p.key, settings) && <span title={CHANGED_TITLE} aria-label={CHANGED_TITLE} className="h-1.5 w-1.5 rounded-full bg-accent" />}
              </button>
            );
          })}
        </nav>
        <div ref={content} className="min-w-0 flex-1 overflow-y-auto px-8 py-6">
          <div className="mb-4 flex items-start gap-4">
            <div className="flex-1">
              <h2 className="font-display text-3xl uppercase">{info.name}</h2>
              <p className="text-xs opacity-60">Changes apply straight away.</p>
            </div>
            <button type="button" aria-label="Close" title="Close (Esc)" onClick={close} className="rounded-full px-2 text-2xl leading-none opacity-70 hover:opacity-100">
              ×
            </button>
          </div>
          {saveError && (
            <p role="alert" className={`mb-3 text-sm ${ALARM}`}>
              {saveError}
            </p>
          )}
          {body}
        </div>
      </div>
    </div>
  );
}

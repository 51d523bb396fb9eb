// The look of the window: the page's theme carried to the window's theme and background,
// the window icons matched to the taskbar and the page, and the system followed while the
// choice is automatic.
import * as desktop from "../commands/desktop";
import { removeKey, writeText } from "../core/storage";
import { ThemeChoice, Theme, THEME_KEY, WINDOW_BACKGROUNDS, storedTheme, systemTheme, resolvedTheme, markTheme, systemQuery } from "../core/theme";

type IconVariant = "light" | "dark";

/** What the manager reaches outside the page; tests give their own. */
export interface ThemeWindow {
  setTheme(theme: "light" | "dark" | null): Promise<unknown>;
  setBackground(colour: string): Promise<unknown>;
  taskbarLight(): Promise<boolean>;
  setIcons(taskbar: number[], title: number[]): Promise<unknown>;
  setDockIcon(png: number[]): Promise<unknown>;
  readFile(path: string): Promise<number[]>;
  isMac(): boolean;
}

/** Reads an embedded file's bytes; fetch() cannot read the page's own scheme here. */
function readEmbedded(path: string): Promise<number[]> {
  return new Promise((resolve, reject) => {
    const xhr = new XMLHttpRequest();
    xhr.open("GET", path);
    xhr.responseType = "arraybuffer";
    xhr.onload = () => (xhr.status === 200 || xhr.status === 0) && xhr.response ? resolve(Array.from(new Uint8Array(xhr.response as ArrayBuffer))) : reject(new Error(`${path} could not be read.`));
    xhr.onerror = () => reject(new Error(`${path} could not be read.`));
    xhr.send();
  });
}

export const nativeWindow: ThemeWindow = {
  setTheme: desktop.setWindowTheme,
  setBackground: desktop.setWindowBackground,
  taskbarLight: desktop.taskbarLight,
  setIcons: desktop.setWindowIcons,
  setDockIcon: desktop.setDockIcon,
  readFile: readEmbedded,
  isMac: () => typeof navigator !== "undefined" && /mac/i.test(navigator.platform),
};

export class ThemeManager {
  private listeners = new Set<(theme: Theme) => void>();
  private listening = false;
  private mode: string | null = null;
  private lastIcons: string | null = null;

  constructor(
    private readonly win: ThemeWindow = nativeWindow,
    private readonly root: () => HTMLElement = () => document.documentElement,
  ) {}

  choice(): ThemeChoice {
    return storedTheme();
  }

  /** Applies the stored choice; the first call also starts following the system. */
  start(): void {
    const choice = storedTheme();
    this.apply(resolvedTheme(choice), choice === "auto");
    this.listen();
  }

  choose(choice: ThemeChoice): void {
    if (choice === "auto") removeKey(THEME_KEY);
    else writeText(THEME_KEY, choice);
    this.apply(resolvedTheme(choice), choice === "auto");
  }

  /** Told the new theme when the system changes while the choice is "auto". */
  subscribe(listener: (theme: Theme) => void): () => void {
    this.listeners.add(listener);
    return () => {
      this.listeners.delete(listener);
    };
  }

  setMode(mode: string): void {
    this.mode = mode;
    this.root().dataset.mode = mode;
    void this.refreshIcons();
  }

  /** Matches the window icons to the taskbar and the page; nothing until a mode is set. */
  async refreshIcons(): Promise<void> {
    if (this.mode === null) return;
    const taskbar: IconVariant = (await this.win.taskbarLight().catch(() => false)) === true ? "light" : "dark";
    const title: IconVariant = this.root().getAttribute("data-theme") === "dark" ? "dark" : "light";
    const pair = `${taskbar}/${title}`;
    if (pair === this.lastIcons) return;
    try {
      const [taskbarPng, titlePng] = await Promise.all([this.win.readFile(`/window-icons/${taskbar}.png`), this.win.readFile(`/window-icons/${title}.png`)]);
      await this.win.setIcons(taskbarPng, titlePng);
      if (this.win.isMac()) await this.win.setDockIcon(await this.win.readFile(`/window-icons/dock-${taskbar}.png`));
      this.lastIcons = pair;
    } catch {
      // The next refresh tries again.
    }
  }

  onFocus = (): void => {
    void this.refreshIcons();
  };

  private apply(theme: Theme, followsSystem: boolean): void {
    markTheme(this.root(), theme);
    void this.refreshIcons();
    const windowTheme = followsSystem ? null : theme === "dark" ? "dark" : "light";
    this.win.setTheme(windowTheme).catch(() => undefined);
    this.win.setBackground(WINDOW_BACKGROUNDS[theme]).catch(() => undefined);
  }

  private listen(): void {
    if (this.listening) return;
    this.listening = true;
    const query = systemQuery();
    const changed = () => {
      if (storedTheme() !== "auto") return;
      const theme = systemTheme();
      this.apply(theme, true);
      for (const listener of Array.from(this.listeners)) listener(theme);
    };
    try {
      query?.addEventListener("change", changed);
    } catch {
      // A web view without change events keeps the first look.
    }
  }
}

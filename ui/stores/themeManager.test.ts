// @vitest-environment jsdom
import { beforeEach, describe, expect, it } from "vitest";
import { storedTheme, THEME_KEY } from "../core/theme";
import { ThemeManager, type ThemeWindow } from "./themeManager";

class FakeWindow implements ThemeWindow {
  themes: ("light" | "dark" | null)[] = [];
  backgrounds: string[] = [];
  icons: [number[], number[]][] = [];
  light = false;
  failReads = false;
  async setTheme(theme: "light" | "dark" | null) {
    this.themes.push(theme);
  }
  async setBackground(colour: string) {
    this.backgrounds.push(colour);
  }
  async taskbarLight() {
    return this.light;
  }
  async setIcons(taskbar: number[], title: number[]) {
    this.icons.push([taskbar, title]);
  }
  async setDockIcon() {}
  async readFile(path: string) {
    if (this.failReads) throw new Error("unreadable");
    return [path.includes("dark") ? 2 : 1];
  }
  isMac() {
    return false;
  }
}

const LIGHT = [1];
const DARK = [2];
const last = <T,>(list: T[]) => list[list.length - 1];
const flush = () => new Promise((r) => setTimeout(r, 0));

let win: FakeWindow;
let manager: ThemeManager;
const root = () => document.documentElement;

beforeEach(() => {
  localStorage.clear();
  root().removeAttribute("data-theme");
  win = new FakeWindow();
  manager = new ThemeManager(win);
});

describe("the choice", () => {
  it("auto is kept by removing the key; an unknown stored value reads as auto", () => {
    manager.choose("dark");
    expect(localStorage.getItem(THEME_KEY)).toBe("dark");
    expect(root().getAttribute("data-theme")).toBe("dark");
    manager.choose("auto");
    expect(localStorage.getItem(THEME_KEY)).toBeNull();
    localStorage.setItem(THEME_KEY, "sepia");
    expect(storedTheme()).toBe("auto");
  });

  it.each<["light" | "dark" | "contrast" | "auto", "light" | "dark" | null, string, string | null]>([
    ["contrast", "light", "#ffffff", "contrast"],
    ["dark", "dark", "#15111e", "dark"],
    ["light", "light", "#f4f0fa", null],
    ["auto", null, "#f4f0fa", null],
  ])("%s sets the window theme %s and background %s", (choice, theme, background, attribute) => {
    manager.choose(choice);
    expect(last(win.themes)).toBe(theme);
    expect(last(win.backgrounds)).toBe(background);
    expect(root().getAttribute("data-theme")).toBe(attribute);
  });
});

describe("following the system", () => {
  it("a system change reaches the page and the subscribers only while the choice is auto", () => {
    let dark = false;
    const listeners: (() => void)[] = [];
    window.matchMedia = (() => ({ get matches() { return dark; }, addEventListener: (_: string, l: () => void) => listeners.push(l) })) as never;
    const heard: string[] = [];
    manager.subscribe((theme) => heard.push(theme));
    manager.start();
    dark = true;
    listeners.forEach((l) => l());
    expect(root().getAttribute("data-theme")).toBe("dark");
    expect(last(win.themes)).toBeNull();
    manager.choose("contrast");
    dark = false;
    listeners.forEach((l) => l());
    expect(heard).toEqual(["dark"]);
    expect(root().getAttribute("data-theme")).toBe("contrast");
    delete (window as { matchMedia?: unknown }).matchMedia;
  });
});

describe("window icons", () => {
  it("wait for a mode, then follow the taskbar on focus and send nothing for the same pair", async () => {
    manager.start();
    await flush();
    expect(win.icons).toEqual([]);
    manager.setMode("creator");
    await flush();
    expect(root().dataset.mode).toBe("creator");
    expect(win.icons).toEqual([[DARK, LIGHT]]);
    manager.onFocus();
    await flush();
    expect(win.icons).toHaveLength(1);
    win.light = true;
    manager.onFocus();
    await flush();
    expect(last(win.icons)).toEqual([LIGHT, LIGHT]);
    manager.choose("dark");
    await flush();
    expect(last(win.icons)).toEqual([LIGHT, DARK]);
  });

  it("a failed refresh is tried again on the next one", async () => {
    win.failReads = true;
    manager.setMode("creator");
    await flush();
    expect(win.icons).toEqual([]);
    win.failReads = false;
    manager.onFocus();
    await flush();
    expect(win.icons).toEqual([[DARK, LIGHT]]);
  });
});

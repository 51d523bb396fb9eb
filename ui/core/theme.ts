// The look of the page: the user's choice (kept in local storage, "auto" following the
// system) and the root element's attributes. stores/themeManager.ts carries it to the window.
import { STORED } from "./storageKeys";
import { readText } from "./storage";

export type ThemeChoice = "auto" | "light" | "dark" | "contrast";
export type Theme = "light" | "dark" | "contrast";

export const THEME_KEY = STORED.theme.key;

export const THEME_CHOICES: { value: ThemeChoice; label: string; note?: string }[] = [
  { value: "auto", label: "Auto", note: "Matches your computer" },
  { value: "light", label: "Light" },
  { value: "dark", label: "Dark" },
  { value: "contrast", label: "High contrast" },
];

export const WINDOW_BACKGROUNDS: Record<Theme, string> = { light: "#f4f0fa", dark: "#15111e", contrast: "#ffffff" };

/** Ground, line, ink, accent and fern of each theme, for the Appearance swatches. */
export const SWATCHES: Record<Theme, [string, string, string, string, string]> = {
  light: ["#f4f0fa", "#dcd1ee", "#1c1430", "#6a3fb5", "#3f7d46"],
  dark: ["#15111e", "#2f2743", "#f1ecfa", "#a988ec", "#7ec487"],
  contrast: ["#ffffff", "#1c1430", "#0d0818", "#4a1f98", "#1c5424"],
};

const DARK_QUERY = "(prefers-color-scheme: dark)";

export function storedTheme(): ThemeChoice {
  const value = readText(THEME_KEY);
  return value === "light" || value === "dark" || value === "contrast" ? value : "auto";
}

export function systemQuery(): MediaQueryList | null {
  try {
    return typeof window !== "undefined" && typeof window.matchMedia === "function" ? window.matchMedia(DARK_QUERY) : null;
  } catch {
    return null;
  }
}

export function systemTheme(): "light" | "dark" {
  return systemQuery()?.matches ? "dark" : "light";
}

export function resolvedTheme(choice: ThemeChoice = storedTheme()): Theme {
  return choice === "auto" ? systemTheme() : choice;
}

/** The root element's `data-theme`: absent for light, else the theme. */
export function markTheme(root: HTMLElement, theme: Theme): void {
  if (theme === "light") root.removeAttribute("data-theme");
  else root.setAttribute("data-theme", theme);
}

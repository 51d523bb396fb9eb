// The theme attribute of the page, from the stored choice or the system's preference.
import { readText } from "./storage";

export type ThemeChoice = "auto" | "light" | "dark" | "contrast";

export function storedTheme(): ThemeChoice {
  const value = readText("tovu-theme");
  return value === "light" || value === "dark" || value === "contrast" ? value : "auto";
}

export function resolvedTheme(choice: ThemeChoice = storedTheme()): "light" | "dark" | "contrast" {
  if (choice !== "auto") return choice;
  try {
    return window.matchMedia("(prefers-color-scheme: dark)").matches ? "dark" : "light";
  } catch {
    return "light";
  }
}

export function applyStoredTheme(root: HTMLElement = document.documentElement): void {
  const theme = resolvedTheme();
  if (theme === "light") root.removeAttribute("data-theme");
  else root.setAttribute("data-theme", theme);
}

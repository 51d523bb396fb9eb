// This computer: the tool check, known pages, revealing files, and what this build is.
import { call, shell, type ResultOf } from "./call";

/** The tool check's answer. */
export type HealthAnswer = ResultOf<"health">;

export type AboutThisTovu = ResultOf<"about_this_tovu">;

type KnownPage = "stock-key" | "youtube-terms" | "google-access" | "changelog";
const openKnownPage = (which: KnownPage) => call("open_known_page", { which });

export const health = () => call("health");
export const aboutThisTovu = () => call("about_this_tovu");
export const openStockKeyPage = () => openKnownPage("stock-key");
export const openYouTubeTerms = () => openKnownPage("youtube-terms");
export const openGoogleAccess = () => openKnownPage("google-access");
export const openChangelog = () => openKnownPage("changelog");
export const reveal = (path: string) => call("reveal", { path });
export const revealNearest = (path: string) => call("reveal", { path, nearest: true });
export const taskbarLight = () => call("taskbar_light");
export const setWindowIcons = (taskbar: number[], title: number[]) => call("set_window_icons", { taskbar, title });
export const setDockIcon = (png: number[]) => call("set_dock_icon", { png });
// The window's own operations, through the shell rather than a command.
export const setWindowTheme = (theme: "light" | "dark" | null) => shell("window.set_theme", { theme });
export const setWindowBackground = (color: string) => shell("window.set_background_color", { color });
/** The files this start of the app was given ("Open with"), the first time it is asked; then none. */
export const openedFiles = () => shell("window.opened_files").catch((): string[] => []);

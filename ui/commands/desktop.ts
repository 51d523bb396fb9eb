// This computer: the tool check, known pages, revealing files, and what this build is.
import { builtin, invoke } from "../core/bridge";
import { call } from "./call";

/** The tool check's answer. */
export interface HealthAnswer {
  ffmpeg?: boolean;
  ffmpegPath?: string | null;
  ffmpegHint?: string | null;
  ffmpegNote?: string | null;
  [key: string]: unknown;
}

export interface AboutThisTovu {
  version: string;
  os: string;
  arch: string;
}

type KnownPage = "stock-key" | "youtube-terms" | "google-access" | "changelog";
const openKnownPage = (which: KnownPage) => call<null>("open_known_page", { which });

export const health = () => call<HealthAnswer>("health");
export const aboutThisTovu = () => call<AboutThisTovu>("about_this_tovu");
export const openStockKeyPage = () => openKnownPage("stock-key");
export const openYouTubeTerms = () => openKnownPage("youtube-terms");
export const openGoogleAccess = () => openKnownPage("google-access");
export const openChangelog = () => openKnownPage("changelog");
export const reveal = (path: string) => call<null>("reveal", { path });
export const revealNearest = (path: string) => call<null>("reveal", { path, nearest: true });
// The window's icons go straight to the shell: their callers ignore a failure, so it is no
// error worth a problem report.
export const taskbarLight = () => invoke<boolean>("taskbar_light");
export const setWindowIcons = (taskbar: number[], title: number[]) => invoke<null>("set_window_icons", { taskbar, title });
export const setDockIcon = (png: number[]) => invoke<null>("set_dock_icon", { png });
// The window's own operations, through the shell rather than a command.
export const setWindowTheme = (theme: "light" | "dark" | null) => builtin<null>("window.set_theme", { theme });
export const setWindowBackground = (color: string) => builtin<null>("window.set_background_color", { color });
/** The files this start of the app was given ("Open with"), the first time it is asked; then none. */
export const openedFiles = () => builtin<string[]>("window.opened_files").catch((): string[] => []);

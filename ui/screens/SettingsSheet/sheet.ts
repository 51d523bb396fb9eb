// The settings sheet's rules: its pages and what the side bar says of each, where it
// opens, the Use AI switch, and the words of the General, This computer, AI and Posting rows.
import type { PassStatus } from "../../commands/account";
import type { HealthAnswer } from "../../commands/desktop";
import type { SettingsView } from "../../commands/settings";
import type { PlatformConnection } from "../../commands/social";
import { sizeLabel } from "../../core/format";
import type { ThemeChoice } from "../../core/theme";
import { accountLine, creditSums, dayMonth, monthName, renewalDate } from "../../widgets/account/credits";
import { isConnected, type PostTarget } from "../../stores/postRules";
import type { ConnectPhase } from "../../stores/socialConnections";
import { ADVANCED_DEFAULTS, isChanged, readAdvanced, type AdvancedKey } from "./newProjects";
import type { WatchState } from "../../stores/watchLoop";
import type { ProjectDefaults } from "../../stores/projectAnswers";
import type { Make } from "../../stores/vocabulary";

export type PageKey = "general" | "new" | "brand" | "media" | "posting" | "ai" | "account" | "machine";

export interface PageInfo {
  key: PageKey;
  name: string;
  short: string;
}

export const PAGES: PageInfo[] = [
  { key: "general", name: "General", short: "General" },
  { key: "new", name: "New projects", short: "Projects" },
  { key: "brand", name: "Brand kit", short: "Brand" },
  { key: "media", name: "Style kit", short: "Style" },
  { key: "posting", name: "Posting", short: "Posting" },
  { key: "ai", name: "AI and stock footage", short: "AI" },
  { key: "account", name: "Account", short: "Account" },
  { key: "machine", name: "This computer", short: "Computer" },
];

export const CLOSING_MS = 320;
export const SAVED_MS = 2400;
export const COPIED_MS = 2000;
/** The class of a note that reports a failure. */
export const ALARM = "text-red-600";

/** The advanced sections a sheet may be opened at; they are on New projects. */
const SECTIONS = ["make", "length", "moments", "people", "cut", "clips"];

/** The page the sheet opens at for the page it was asked for. */
export function firstPage(asked: string | null | undefined, pages: readonly PageInfo[] = PAGES): PageKey {
  let key: string | null | undefined = asked;
  if (asked && SECTIONS.includes(asked)) key = "new";
  else if (asked === "accounts") key = "ai";
  return pages.find((p) => p.key === key)?.key ?? "general";
}

// --- the AI's sources ---

export const hasPass = (s: SettingsView | null | undefined) => s?.aiVia === "pass";
export const hasOwnKey = (s: SettingsView | null | undefined) => !!s && (s.aiVia === "key" || (typeof s.keyHint === "string" && s.keyHint !== ""));
export const hasStockKey = (s: SettingsView | null | undefined) => typeof s?.stockKeyHint === "string" && s.stockKeyHint !== "";
const keyOrPass = (s: SettingsView | null | undefined) => hasPass(s) || hasOwnKey(s);

/** The Use AI switch is on only with AI use on and something to use it with. */
export const useAiShown = (s: SettingsView | null | undefined) => !!s?.useApi && keyOrPass(s);

export type UseAiStep = { save: boolean } | { signIn: true };

/** What a press of the Use AI switch does: turning it on with nothing to use asks to sign in. */
export function useAiPress(s: SettingsView | null | undefined, on: boolean): UseAiStep {
  if (on && !keyOrPass(s)) return { signIn: true };
  return { save: on };
}

/** After a sign-in or a key arrives: whether the wish to use AI is to be saved now. */
export const wishFulfilled = (wish: boolean, s: SettingsView | null | undefined) => wish && keyOrPass(s) && !s?.useApi;

// --- side bar ---

const THEME_STATUS: Record<ThemeChoice, string> = { auto: "Auto", light: "Light", dark: "Dark", contrast: "Contrast" };
const MAKE_STATUS: Record<string, string> = { clips: "Clips", cut: "A highlight", both: "Both" };

/** What "Usually make" holds: null while Tovu decides (nothing chosen, or "Let Tovu decide"). */
export const madeByDefault = (defaults: ProjectDefaults): Make | null => (defaults.madeChosen ? (defaults.make ?? null) : null);

/** Whether any advanced value differs from Tovu's own. */
export function advancedChanged(advanced: unknown): boolean {
  const read = readAdvanced(advanced);
  return (Object.keys(ADVANCED_DEFAULTS) as AdvancedKey[]).some((key) => isChanged(read, key));
}

export interface StatusFacts {
  settings: SettingsView | null;
  theme: ThemeChoice;
  make: string | null;
  captionStyles: number;
  connections: PlatformConnection[];
  passStatus: PassStatus | null;
  cacheBytes: CacheBytes;
  now: number;
}

/** The temporary files' size: being measured, measured, or unknown after a failed measure. */
export type CacheBytes = number | "measuring" | null;

/** The words under each page's name in the side bar. */
export function pageStatus(key: PageKey, f: StatusFacts): string {
  const s = f.settings;
  switch (key) {
    case "general":
      return THEME_STATUS[f.theme];
    case "new":
      return (f.make && MAKE_STATUS[f.make]) || "Auto";
    case "brand":
      return typeof s?.clipStyle?.logo === "string" && s.clipStyle.logo !== "" ? "Logo set" : "No logo";
    case "media":
      return `${f.captionStyles} styles`;
    case "posting": {
      const live = new Set(f.connections.filter((c) => isConnected(c, f.now)).map((c) => c.platform)).size;
      return live === 0 ? "None" : `${live} linked`;
    }
    case "ai":
      if (!s?.useApi) return "Off";
      return keyOrPass(s) ? "On" : "Sign in";
    case "account":
      return hasPass(s) && f.passStatus && typeof f.passStatus.name === "string" ? accountLine(f.passStatus) : "Not signed in";
    case "machine":
      return typeof f.cacheBytes === "number" ? sizeLabel(f.cacheBytes) : "";
  }
}

export const pageChanged = (key: PageKey, s: SettingsView | null) => key === "new" && advancedChanged(s?.advanced);

export const pageTitle = (page: PageInfo, status: string) => (status ? `${page.name} · ${status}` : page.name);

// --- General ---

export function watchNote(w: WatchState): string {
  if (!w.folder) return "While Tovu is open, each new video in the folder is made into a highlight.";
  if (!w.present && w.gone) return "This folder isn't there any more: it was renamed, moved or deleted. Choose it again to go on watching.";
  if (!w.present) return "Not connected right now. Tovu picks up when it is back.";
  if (w.making) return `Making a highlight from ${w.making}` + (w.waiting > 0 ? `, ${w.waiting} more waiting` : "");
  if (w.made > 0) return `Watching. ${w.made} ${w.made === 1 ? "highlight" : "highlights"} made since Tovu opened.`;
  return "Watching for new videos.";
}

export interface ClaudeFacts {
  state: string;
  result: string | null;
}

export function claudeNote({ state, result }: ClaudeFacts): string {
  if (result) return result;
  if (state === "connected") return 'Connected. In Claude, try "find clips in my latest video and write their captions".';
  if (state === "other") return "Claude has another Tovu listed. Connect to use this one.";
  return "If you use the Claude app, it can work with Tovu: ask it to find clips in a video, write their captions or plan the posts. Nothing is posted until you press Post here.";
}

// --- This computer ---

export interface FfmpegRow {
  note: string;
  status: string;
  path: string | null;
}

/** The ffmpeg row, only when the tool check found no usable ffmpeg. */
export function ffmpegRow(h: HealthAnswer | null): FfmpegRow | null {
  if (!h || h.ffmpeg !== false) return null;
  const hint = h.ffmpegHint ?? "";
  const path = typeof h.ffmpegPath === "string" && /[/\\]/.test(h.ffmpegPath) ? h.ffmpegPath : null;
  if (h.ffmpegNote) return { note: `${h.ffmpegNote} Install one built for this computer with: ${hint}`, status: "Cannot run", path };
  return { note: `Not found. Install it with: ${hint}`, status: "Missing", path };
}

// --- AI and stock footage ---

/** A monthly or trial allowance of the pass, shown as a single row instead of the keys. */
export function activeAllowance(status: PassStatus | null): { name: string; note: string } | null {
  if (!status || typeof status.name !== "string") return null;
  const monthly = !!status.plan && (status.status === "active" || status.status === "granted" || status.status === undefined);
  const trial = status.status === "trial";
  if (!monthly && !trial) return null;
  const { left } = creditSums(status);
  const count = left.toLocaleString("en-AU");
  const next = monthly ? renewalDate(status.month) : "";
  return { name: status.name, note: monthly && next ? `${count} credits left · more on ${next}` : `${count} credits left` };
}

export function passNote(status: PassStatus | null, failure: string | null): { text: string; alarm: boolean } {
  if (failure) return { text: failure, alarm: true };
  if (status && typeof status.name === "string") {
    const { allowance, planUsed } = creditSums(status);
    return { text: `${status.name} · ${planUsed} of ${allowance} credits used in ${monthName(status.month)}`, alarm: false };
  }
  return { text: "Checking…", alarm: false };
}

export function useAiNote(s: SettingsView | null): string | null {
  if (!useAiShown(s)) return null;
  return hasPass(s) ? "About 20 credits for an hour of video with talking" : "About 20¢ for an hour of talk";
}

export function ownKeyNote(s: SettingsView | null): string | null {
  if (hasOwnKey(s) && hasPass(s)) return "Not used while a pass is set";
  if (s?.useApi && !keyOrPass(s)) return "Add a key to use AI.";
  return null;
}

export function stockNote(s: SettingsView | null): string {
  const pass = hasPass(s);
  if (hasStockKey(s)) return pass ? "Your key is used for B-roll. Clear it and Tovu AI finds the shots for you." : "For B-roll: stock shots laid over a clip.";
  return pass ? "Used instead of Tovu's, if you add one." : "For B-roll: stock shots from Pixabay laid over a clip. Comes with Tovu AI, or add a free key of your own.";
}

// --- Posting ---

export interface PostingRow {
  connectable: boolean;
  live: PlatformConnection | null;
  expired: boolean;
  note: string;
  alarm: boolean;
  /** The note ends in Shorts' extras: a link to Google's page, or the terms. */
  extra: "google" | "terms" | null;
  button: "Connect" | "Reconnect" | "Disconnect" | "Cancel" | null;
}

const TARGET_NOTES: Record<string, string> = {
  tiktok: "Sends clips to your TikTok drafts, to finish in the app",
  reels: "Needs a professional account linked to a Facebook Page",
  facebook: "Needs a Facebook Page you manage",
  linkedin: "Not connected",
};

const PLATFORM_NAMES: Record<string, string> = { tiktok: "TikTok", youtube: "YouTube", instagram: "Instagram", facebook: "Facebook", linkedin: "LinkedIn" };

export function postingRow(
  target: PostTarget,
  facts: { open: string[]; connections: PlatformConnection[]; phase: ConnectPhase; error: string | null; now: number },
): PostingRow {
  const platform = target.platform;
  const mine = platform ? facts.connections.filter((c) => c.platform === platform) : [];
  const connectable = !!platform && !target.soon && (facts.open.includes(platform) || mine.length > 0);
  const live = mine.find((c) => isConnected(c, facts.now)) ?? null;
  const expired = !live && mine.length > 0;
  const row: PostingRow = { connectable, live, expired, note: "", alarm: false, extra: null, button: null };
  if (connectable) {
    if (facts.phase === "connecting" || facts.phase === "cancelling") row.button = "Cancel";
    else if (live) row.button = "Disconnect";
    else row.button = expired ? "Reconnect" : "Connect";
  }
  if (facts.error) return { ...row, note: facts.error, alarm: true };
  if (target.soon) return { ...row, note: "Not yet available" };
  if (facts.phase === "connecting") return { ...row, note: "Approve in your browser…" };
  if (live) {
    const until = live.renews ? "" : ` · until ${dayMonth(live.expiresAt)}`;
    return { ...row, note: `● Connected as ${live.name || "you"}${until}`, extra: target.key === "shorts" ? "google" : null };
  }
  if (expired) return { ...row, note: "Sign-in expired", alarm: true };
  if (!connectable) return { ...row, note: `Opens ${PLATFORM_NAMES[platform ?? ""] ?? target.name} to post` };
  if (target.key === "shorts") return { ...row, note: "By connecting, you agree to", extra: "terms" };
  return { ...row, note: TARGET_NOTES[target.key] ?? "" };
}

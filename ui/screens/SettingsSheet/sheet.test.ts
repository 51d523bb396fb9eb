import { describe, expect, it } from "vitest";
import type { SettingsView } from "../../commands/settings";
import { healthWith } from "../../test/views";
import type { PlatformConnection } from "../../commands/social";
import { targetOf, type PostTarget } from "../../stores/postRules";
import type { WatchState } from "../../stores/watchLoop";
import {
  activeAllowance,
  advancedChanged,
  ffmpegRow,
  firstPage,
  pageStatus,
  pageTitle,
  PAGES,
  passNote,
  postingRow,
  stockNote,
  useAiPress,
  useAiShown,
  watchNote,
  wishFulfilled,
  type StatusFacts,
} from "./sheet";
import { settingsWith, statusWith } from "../../test/views";

const NOW = Date.UTC(2026, 11, 14, 12);
const signedOut = settingsWith({ useApi: true, hasKey: false, aiVia: "" });
const withPass = settingsWith({ useApi: true, hasKey: true, aiVia: "pass", passHint: "…a1a1" });
const withKey = settingsWith({ useApi: true, hasKey: true, aiVia: "key", keyHint: "…k3y9" });

describe("where the sheet opens", () => {
  it.each([
    ["people", "new"],
    ["moments", "new"],
    ["make", "new"],
    ["length", "new"],
    ["cut", "new"],
    ["clips", "new"],
    ["accounts", "ai"],
    ["posting", "posting"],
    ["media", "media"],
    ["nonsense", "general"],
    [null, "general"],
  ])("asked for %s: page %s", (asked, page) => {
    expect(firstPage(asked)).toBe(page);
  });

  it("a page this build leaves out opens General", () => {
    const built = PAGES.filter((p) => p.key !== "new");
    expect(firstPage("people", built)).toBe("general");
  });
});

describe("the Use AI switch", () => {
  it("shows on only with AI use on and a key or pass", () => {
    expect(useAiShown(signedOut)).toBe(false);
    expect(useAiShown(withPass)).toBe(true);
    expect(useAiShown(withKey)).toBe(true);
    expect(useAiShown({ ...withKey, useApi: false })).toBe(false);
  });

  it("turning it on with nothing to use asks to sign in; the wish is kept until a key or pass arrives", () => {
    const off = { ...signedOut, useApi: false };
    expect(useAiPress(off, true)).toEqual({ signIn: true });
    expect(useAiPress(off, false)).toEqual({ save: false });
    expect(useAiPress({ ...withKey, useApi: false }, true)).toEqual({ save: true });
    expect(wishFulfilled(true, off)).toBe(false);
    expect(wishFulfilled(true, { ...withPass, useApi: false })).toBe(true);
    expect(wishFulfilled(true, withPass)).toBe(false);
    expect(wishFulfilled(false, { ...withPass, useApi: false })).toBe(false);
  });
});

describe("side bar statuses", () => {
  const facts = (patch: Partial<StatusFacts>): StatusFacts => ({
    settings: null, theme: "auto", make: null, captionStyles: 3, connections: [], passStatus: null, cacheBytes: null, now: NOW, ...patch,
  });
  const conn = (platform: string, expiresAt: number, renews = false): PlatformConnection => ({ platform, name: "ann", expiresAt, renews });

  it.each<[Parameters<typeof pageStatus>[0], Partial<StatusFacts>, string]>([
    ["general", { theme: "contrast" }, "Contrast"],
    ["general", {}, "Auto"],
    ["new", { make: "cut" }, "A highlight"],
    ["new", { make: null }, "Auto"],
    ["brand", { settings: settingsWith({ clipStyle: { logo: "/l.png" } }) }, "Logo set"],
    ["brand", { settings: settingsWith({ clipStyle: { logo: "" } }) }, "No logo"],
    ["media", { captionStyles: 4 }, "4 styles"],
    ["posting", {}, "None"],
    ["posting", { connections: [conn("tiktok", 0, true), conn("youtube", NOW + 1), conn("linkedin", NOW - 1)] }, "2 linked"],
    ["ai", { settings: { ...withKey, useApi: false } }, "Off"],
    ["ai", { settings: withPass }, "On"],
    ["ai", { settings: signedOut }, "Sign in"],
    ["account", { settings: withPass, passStatus: statusWith({ name: "ann@example.com", status: "trial" }) }, "Free credits"],
    ["account", { settings: withKey }, "Not signed in"],
    ["machine", {}, ""],
    ["machine", { cacheBytes: "measuring" }, ""],
    ["machine", { cacheBytes: 12e6 }, "12 MB"],
  ])("%s with %j reads %s", (key, patch, status) => {
    expect(pageStatus(key, facts(patch))).toBe(status);
  });

  it("titles a page by name and status, and by name alone before there is a status", () => {
    expect(pageTitle(PAGES[0], "Dark")).toBe("General · Dark");
    expect(pageTitle(PAGES[7], "")).toBe("This computer");
  });

  it("marks New projects when an advanced value is not Tovu's own", () => {
    expect(advancedChanged({ format: "source", leadIn: null, picky: "balanced" })).toBe(false);
    expect(advancedChanged({ leadIn: 0.5 })).toBe(true);
    expect(advancedChanged({ vary: false })).toBe(true);
    expect(advancedChanged(undefined)).toBe(false);
  });
});

describe("General and This computer words", () => {
  const watch = (patch: Partial<WatchState>): WatchState => ({ folder: "/v", present: true, gone: false, making: null, waiting: 0, made: 0, note: null, ...patch });
  it.each<[Partial<WatchState>, string]>([
    [{ folder: null }, "While Tovu is open, each new video in the folder is made into a highlight."],
    [{ present: false, making: "a.mp4" }, "Not connected right now. Tovu picks up when it is back."],
    [{ present: false, gone: true }, "This folder isn't there any more: it was renamed, moved or deleted. Choose it again to go on watching."],
    [{ making: "a.mp4", waiting: 2 }, "Making a highlight from a.mp4, 2 more waiting"],
    [{ making: "a.mp4" }, "Making a highlight from a.mp4"],
    [{ made: 1 }, "Watching. 1 highlight made since Tovu opened."],
    [{ made: 3 }, "Watching. 3 highlights made since Tovu opened."],
    [{}, "Watching for new videos."],
  ])("watch %j", (patch, note) => expect(watchNote(watch(patch))).toBe(note));

  it("shows ffmpeg only when it cannot be used, with the path only when it is one", () => {
    expect(ffmpegRow(healthWith({ ffmpeg: true }))).toBeNull();
    expect(ffmpegRow(null)).toBeNull();
    expect(ffmpegRow(healthWith({ ffmpeg: false, ffmpegHint: "sudo apt install ffmpeg", ffmpegPath: "ffmpeg" }))).toEqual({
      note: "Not found. Install it with: sudo apt install ffmpeg", status: "Missing", path: null,
    });
    expect(ffmpegRow(healthWith({ ffmpeg: false, ffmpegHint: "x", ffmpegNote: "It crashed.", ffmpegPath: "/opt/ffmpeg" }))).toEqual({
      note: "It crashed. Install one built for this computer with: x", status: "Cannot run", path: "/opt/ffmpeg",
    });
  });
});

describe("AI and stock footage words", () => {
  it("an active monthly allowance gives the one row with the renewal; a lapsed plan gives none", () => {
    const monthly = { name: "ann@example.com", status: "active", plan: "monthly", month: "2026-12", allowanceUsd: 20, usedUsd: 12.34 };
    expect(activeAllowance(monthly)).toEqual({ name: "ann@example.com", note: "766 credits left · more on 1 January" });
    expect(activeAllowance(statusWith({ name: "b@x.io", status: "trial", allowanceUsd: 0, topupUsd: 1 }))).toEqual({ name: "b@x.io", note: "100 credits left" });
    expect(activeAllowance({ ...monthly, status: "past_due" })).toBeNull();
    expect(activeAllowance(null)).toBeNull();
  });

  it("the pass row says what the pass has used, its error, or that it is checking", () => {
    expect(passNote({ name: "a@b.co", month: "2026-11", allowanceUsd: 20, usedUsd: 5 }, null)).toEqual({ text: "a@b.co · 500 of 2000 credits used in November", alarm: false });
    expect(passNote(statusWith({ name: "a@b.co", month: "2026-11" }), "That pass is not known.")).toEqual({ text: "That pass is not known.", alarm: true });
    expect(passNote(null, "No answer.")).toEqual({ text: "No answer.", alarm: true });
    expect(passNote(null, null).text).toBe("Checking…");
  });

  it.each<[SettingsView, string]>([
    [{ ...withPass, stockKeyHint: "…abcd" }, "Your key is used for B-roll. Clear it and Tovu AI finds the shots for you."],
    [withPass, "Used instead of Tovu's, if you add one."],
    [settingsWith({ stockKeyHint: "…abcd" }), "For B-roll: stock shots laid over a clip."],
    [settingsWith(), "For B-roll: stock shots from Pixabay laid over a clip. Comes with Tovu AI, or add a free key of your own."],
  ])("stock footage note for %j", (settings, note) => expect(stockNote(settings)).toBe(note));
});

describe("posting rows", () => {
  const target = (key: string) => targetOf(key) as PostTarget;
  type Facts = Parameters<typeof postingRow>[1];
  const base: Facts = { open: ["tiktok", "youtube", "linkedin"], connections: [], phase: "idle", error: null, now: NOW };

  it("a LinkedIn sign-in that does not renew shows its end; an expired one asks to reconnect", () => {
    const until = { platform: "linkedin", name: "Ann", expiresAt: Date.UTC(2027, 1, 3, 12), renews: false };
    expect(postingRow(target("linkedin"), { ...base, connections: [until] })).toMatchObject({ note: "● Connected as Ann · until 3 February", button: "Disconnect", alarm: false });
    const expired = { ...until, expiresAt: NOW - 1 };
    expect(postingRow(target("linkedin"), { ...base, connections: [expired] })).toMatchObject({ note: "Sign-in expired", button: "Reconnect", alarm: true });
  });

  it("Shorts: terms before connecting, Google's page after; a renewing sign-in has no end date", () => {
    expect(postingRow(target("shorts"), base)).toMatchObject({ note: "By connecting, you agree to", extra: "terms", button: "Connect" });
    const live = { platform: "youtube", name: "", expiresAt: 0, renews: true };
    expect(postingRow(target("shorts"), { ...base, connections: [live] })).toMatchObject({ note: "● Connected as you", extra: "google" });
  });

  it.each<[string, Partial<Facts>, string, string | null]>([
    ["tiktok", {}, "Sends clips to your TikTok drafts, to finish in the app", "Connect"],
    ["reels", {}, "Opens Instagram to post", null],
    ["reels", { open: ["instagram"] }, "Needs a professional account linked to a Facebook Page", "Connect"],
    ["facebook", { open: ["facebook"] }, "Needs a Facebook Page you manage", "Connect"],
    ["linkedin", {}, "Not connected", "Connect"],
    ["x", { open: ["x"] }, "Not yet available", null],
    ["tiktok", { phase: "connecting" }, "Approve in your browser…", "Cancel"],
    ["tiktok", { error: "The sign-in was cancelled." }, "The sign-in was cancelled.", "Connect"],
  ])("%s %j: %s", (key, patch, note, buttonName) => {
    const row = postingRow(target(key), { ...base, ...patch });
    expect(row.note).toBe(note);
    expect(row.button).toBe(buttonName);
  });

  it("a platform that is not open still connects when a connection of it exists", () => {
    const old = { platform: "instagram", name: "ann", expiresAt: NOW - 5, renews: false };
    expect(postingRow(target("reels"), { ...base, connections: [old] })).toMatchObject({ connectable: true, note: "Sign-in expired", button: "Reconnect" });
  });
});

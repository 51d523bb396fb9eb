// @vitest-environment jsdom
import { act } from "react";
import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from "vitest";
import contract from "../../../contract/tovu.json";
import { installFake, type FakeBridge } from "../../test/fakeBridge";
import { mountApp, settle, type MountedApp } from "../../test/mountApp";
import { preloadScreens } from "../../core/lazyScreen";
import { shortcuts } from "../../core/shortcuts";
import { DEFAULTS_KEY } from "../../stores/projectAnswers";

let fake: FakeBridge;
let app: MountedApp;
const root = () => app.container;
const screen = () => root().querySelector("[data-screen]")?.getAttribute("data-screen");
const buttons = () => Array.from(root().querySelectorAll<HTMLButtonElement>("button"));
const button = (name: string) => {
  const found = buttons().find((b) => b.textContent?.trim() === name);
  if (!found) throw new Error(`no button ${name}`);
  return found;
};
const press = async (name: string) => {
  await act(async () => button(name).click());
  await settle();
};
const sentence = () => root().querySelector('[data-testid="sentence"]')?.textContent;
const saved = () => fake.calls.filter((c) => c.command === "set_preferences").pop()?.args;
const alert = () => root().querySelector('[role="alert"]')?.textContent;

beforeAll(preloadScreens, 30000);

beforeEach(async () => {
  vi.useFakeTimers();
  localStorage.clear();
  fake = installFake();
  fake.answer("health", { ffmpeg: true }).answer("library", []).answer("watch_state", { folder: null, present: false });
  fake.answer("settings", { onboarded: false, defaultOutput: "both", defaultStills: 12 });
  fake.answer("set_clip_style", (a: { style: Record<string, unknown> }) => ({ clip_style: a.style }));
  fake.answer("set_watch_folder", (a: { folder: string }) => ({ folder: a.folder, present: true }));
  app = await mountApp();
});

afterEach(() => {
  app.unmount();
  vi.useRealTimers();
});

async function landNow() {
  await act(async () => { await vi.advanceTimersByTimeAsync(4300); });
  await press("Set up Tovu");
  await act(async () => { await vi.advanceTimersByTimeAsync(900); });
}

describe("onboarding", () => {
  it("explains Tovu, then walks the sentence; a failed save says so and keeps the answers", async () => {
    expect(screen()).toBe("onboarding");
    await landNow();
    expect(root().querySelector("[data-landing]")).toBeNull();
    expect(root().textContent).toContain("Welcome to Tovu. About forty seconds.");

    await press("A highlight");
    expect(root().querySelector("[data-word=clipLen]")).toBeNull();
    await press("Next");
    await press("Sports or action videos");
    await press("Interviews");
    await press("Next");
    await press("3m");
    await press("Next");
    await press("24 stills");
    await press("Next");
    // A folder the system refuses is not taken.
    fake.answer("watch_folder_refusal", "Pick a folder of its own, not your whole home folder.");
    fake.dialogAnswer = "/home/ann";
    await press("Choose a folder");
    expect(alert()).toBe("Pick a folder of its own, not your whole home folder.");
    expect(button("No folder").getAttribute("aria-pressed")).toBe("true");
    fake.answer("watch_folder_refusal", null);
    fake.dialogAnswer = "/home/ann/Camera";
    await press("Choose a folder");
    expect(alert()).toBeUndefined();
    await press("Next");
    await press("On this computer only");
    await press("Review");
    const chosen = "Make a highlight from my sports or action videos and interviews. The highlight runs 3m with 24 stills. Moments are picked on this computer only.";
    expect(sentence()).toBe(chosen);

    fake.fail("set_preferences", "The settings file could not be written.");
    await press("Start using Tovu");
    expect(screen()).toBe("onboarding");
    expect(alert()).toContain("The settings file could not be written.");
    expect(sentence()).toBe(chosen);

    fake.answer("set_preferences", (a: Record<string, unknown>) => ({ ...a }));
    await press("Start using Tovu");
    expect(saved()).toEqual({
      defaultLength: "3m", defaultOutput: "both", defaultStills: 24, useApi: false, onboarded: true, seenVersion: contract.version,
    });
    expect(fake.calls.find((c) => c.command === "set_watch_folder")?.args).toEqual({ folder: "/home/ann/Camera" });
    expect(JSON.parse(localStorage.getItem(DEFAULTS_KEY)!)).toMatchObject({ make: "cut", kind: "sport", kinds: ["sport", "interview"], madeChosen: true });
    expect(screen()).toBe("projects");
  });

  it("Enter after a pressed Next moves one step: the focused Next does not take the same key", async () => {
    await landNow();
    await press("Next");
    const next = button("Next");
    next.focus();
    const at = () => root().textContent?.match(/(\d+) of (\d+), about/)?.[1];
    expect(at()).toBe("2");
    const enter = new KeyboardEvent("keydown", { key: "Enter", bubbles: true, cancelable: true });
    await act(async () => void next.dispatchEvent(enter));
    await act(async () => shortcuts.dispatch(enter));
    await settle();
    expect(enter.defaultPrevented).toBe(true);
    expect(at()).toBe("3");
  });

  it("Skip setup writes only onboarded and the version seen", async () => {
    fake.answer("set_preferences", (a: Record<string, unknown>) => ({ ...a }));
    await act(async () => { await vi.advanceTimersByTimeAsync(4300); });
    await press("Skip setup");
    expect(fake.commands().filter((c) => c.startsWith("set_"))).toEqual(["set_preferences"]);
    expect(saved()).toEqual({ onboarded: true, seenVersion: contract.version });
    expect(localStorage.getItem(DEFAULTS_KEY)).toBeNull();
  });

  it("asks a user who wants AI but has no key or pass to sign in, once saved", async () => {
    fake.answer("set_preferences", (a: Record<string, unknown>) => ({ ...a }));
    await landNow();
    for (let i = 0; i < 5; i++) await press("Next");
    await press("With Tovu AI");
    await press("Review");
    await press("Start using Tovu");
    expect(saved()).toMatchObject({ useApi: true });
    expect(app.stores.overlays.get().signInFace).toBeNull();
    await act(async () => { await vi.advanceTimersByTimeAsync(700); });
    expect(app.stores.overlays.get()).toMatchObject({ signInFace: "new", settingsPage: "account" });
  });
});

// Another window changes the settings while the user walks the sentence: read again when
// the window is back in focus.
describe("what the user did not choose", () => {
  let settings: Record<string, unknown>;
  beforeEach(async () => {
    settings = { onboarded: false, defaultOutput: "both", defaultStills: 12, defaultLength: "60s", clip_style: { captions: "pop", length: "60s" } };
    fake.answer("settings", () => settings);
    fake.answer("set_preferences", (a: Record<string, unknown>) => (settings = { ...settings, ...a }));
    app.unmount();
    app = await mountApp();
    await landNow();
    await press("Clips and a highlight");
  });
  const changedElsewhere = async (change: Record<string, unknown>) => {
    settings = { ...settings, ...change };
    await act(async () => void window.dispatchEvent(new Event("focus")));
    await settle();
  };
  /** Walks on from the make step, pressing the caption style named on its step. */
  const finish = async (caps?: string) => {
    for (let i = 0; i < 3; i++) await press("Next");
    if (caps) await press(caps);
    for (let i = 0; i < 4; i++) await press("Next");
    await press("Review");
    await press("Start using Tovu");
  };
  const styleSent = () => fake.calls.filter((c) => c.command === "set_clip_style").pop()?.args;

  it("follows the settings as they are when onboarding ends, under what the user picked", async () => {
    expect(sentence()).toContain("Clips run under 60 seconds with Word pop captions. The highlight runs 1m with 12 stills.");
    await changedElsewhere({ defaultLength: "90s", defaultStills: 6, clip_style: { captions: "plain", length: "30s" } });
    expect(sentence()).toContain("Clips run under 30 seconds with Plain captions. The highlight runs 1m 30s with 6 stills.");
    await finish("Bold");
    expect(styleSent()).toMatchObject({ style: { captions: "bold", length: "30s" } });
    expect(saved()).toMatchObject({ defaultLength: "90s", defaultOutput: "both", defaultStills: 6 });
  });

  it("takes a value stored elsewhere after the user picked it", async () => {
    for (let i = 0; i < 3; i++) await press("Next");
    await press("Bold");
    await changedElsewhere({ clip_style: { captions: "plain", length: "60s" } });
    expect(sentence()).toContain("with Plain captions");
    for (let i = 0; i < 4; i++) await press("Next");
    await press("Review");
    await press("Start using Tovu");
    expect(styleSent()).toMatchObject({ style: { captions: "plain" } });
  });
});

describe("the return landing", () => {
  it("keeps the projects home unseen beneath it until the moments land, then leaves the drop tile", async () => {
    app.unmount();
    fake.answer("settings", { onboarded: true, seenVersion: contract.version });
    app = await mountApp();
    const landing = () => document.querySelector("[data-landing=return]");
    const covered = () => document.documentElement.hasAttribute("data-landing-cover");
    const landed = () => app.stores.overlays.get().landed;
    expect(landed()).toBe(0);
    expect(landing()).not.toBeNull();
    expect(root().querySelector('[data-testid="drop-tile"]')).not.toBeNull();
    expect(covered()).toBe(true);
    // The landing draws no ground of its own: the document's shows through.
    expect(landing()!.className).not.toContain("bg-ground");

    await act(async () => { await vi.advanceTimersByTimeAsync(4500); });
    expect(landing()!.getAttribute("data-phase")).toBe("4");
    expect(covered()).toBe(false);

    await act(async () => { await vi.advanceTimersByTimeAsync(900); });
    expect(landing()).toBeNull();
    expect(landed()).toBe(1);
    expect(covered()).toBe(false);
  });

  it("uncovers the screen when it is cut short by a press", async () => {
    app.unmount();
    fake.answer("settings", { onboarded: true, seenVersion: contract.version });
    app = await mountApp();
    expect(document.documentElement.hasAttribute("data-landing-cover")).toBe(true);
    await act(async () => { window.dispatchEvent(new Event("pointerdown")); });
    expect(document.documentElement.hasAttribute("data-landing-cover")).toBe(false);
  });
});

// @vitest-environment jsdom
import { act } from "react";
import { useStore } from "../../core/hooks";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { SettingsView } from "../../commands/settings";
import { DEFAULTS_KEY } from "../../stores/projectAnswers";
import { flush, installFake, type FakeBridge } from "../../test/fakeBridge";
import { appStores, blur, button, field, mountEachTest, page, press, render, text, type, unmount } from "../../test/widget";
import { NewProjectsPage } from "./NewProjectsPage";
import { PostingPage } from "./PostingPage";
import { StyleKitPage } from "./StyleKitPage";
import { settingsWith } from "../../test/views";

mountEachTest();
let fake: FakeBridge;
beforeEach(() => {
  fake = installFake();
  localStorage.clear();
  vi.useFakeTimers({ toFake: ["setInterval", "clearInterval"] });
});
afterEach(() => {
  vi.useRealTimers();
});

const pressed = (group: string) =>
  Array.from(page().querySelectorAll(`[role="group"][aria-label="${group}"] [aria-pressed="true"]`)).map((b) => b.textContent);
const choices = (group: string) => Array.from(page().querySelectorAll(`[role="group"][aria-label="${group}"] button`)).map((b) => b.textContent);
const sent = (command: string) => fake.calls.filter((c) => c.command === command).map((c) => c.args);

describe("NewProjectsPage", () => {
  const base = settingsWith({ useApi: false, defaultLength: "60s", defaultJoins: "cut", defaultOutput: "both", defaultStills: 6, advanced: {} });

  function mount(settings: SettingsView, openBlock: string | null = null) {
    const onPage = vi.fn();
    fake.answer("settings", settings);
    // As the sheet: the settings store holds the settings, and its saves' answers.
    const store = appStores().settings;
    store.set(settings);
    function Sheet() {
      const shown = useStore(store) ?? settings;
      return <NewProjectsPage settings={shown} openBlock={openBlock} onPage={onPage} />;
    }
    return { onPage, done: render(<Sheet />) };
  }

  it("shows the stored choices and saves a preference, its answer taken by the settings store", async () => {
    fake.answer("set_preferences", (args: Record<string, unknown>) => ({ ...base, ...args }));
    const { done } = mount(base);
    await done;
    expect([pressed("Highlight length"), pressed("Between moments"), pressed("Stills"), pressed("Usually make")]).toEqual([
      ["1m"], ["Cuts"], ["6 stills"], ["Let Tovu decide"],
    ]);
    await press("No stills");
    expect(sent("set_preferences")).toEqual([{ defaultOutput: "video" }]);
    expect(appStores().settings.get()).toMatchObject({ defaultOutput: "video" });
    await press("A highlight");
    expect(JSON.parse(localStorage.getItem(DEFAULTS_KEY)!)).toMatchObject({ make: "cut", madeChosen: true });
    expect(pressed("Usually make")).toEqual(["A highlight"]);
  });

  it("a refused preference shows the failure and reads the settings again", async () => {
    fake.fail("set_preferences", "Error: The disk is full.");
    const { done } = mount(base);
    await done;
    await press("Fades");
    await act(flush);
    expect(text()).toContain("That didn't save. The disk is full.");
    expect(fake.commands()).toContain("settings");
    expect(pressed("Between moments")).toEqual(["Cuts"]);
  });

  it.each([
    ["Clip length", null, "Under 30s", "Auto"],
    ["Shape", "Clips", "1:1", "9:16"],
    ["What the frame follows", "Clips", "Centre", "Follow the speaker"],
    ["Caption language", "Clips", "English", "As spoken"],
    // A switch, on as Tovu sets it: what is stored is whether it is on.
    ["Line over the opening", "Clips", "Line over the opening", "true"],
  ])("a refused clip row (%s) says it was not saved and why, and shows what is stored", async (row, block, choice, stored) => {
    fake.fail("set_clip_style", "Error: The disk is full.");
    // With Tovu AI on, so every caption language is offered.
    const { done } = mount(settingsWith({ ...base, useApi: true, hasKey: true }));
    await done;
    if (block) await press(block);
    const group = () => page().querySelector(`[role="group"][aria-label="${row}"]`);
    await press(choice, group() ?? undefined);
    await act(flush);
    expect(page().querySelector('[role="alert"]')?.textContent).toBe("That didn't save. The disk is full.");
    expect(group() ? pressed(row)[0] : button(row).getAttribute("aria-checked")).toBe(stored);
  });

  it("a typed lead length is saved and shown as a choice; a length out of range changes nothing", async () => {
    fake.answer("set_advanced", (args: Record<string, unknown>) => ({ ...base, advanced: args.advanced }));
    const { done } = mount(base, "make");
    await done;
    expect(button("Highlights").getAttribute("aria-expanded")).toBe("true");
    type("Extra time before, another length", "6");
    await blur("Extra time before, another length");
    type("Extra time before, another length", "auto");
    await blur("Extra time before, another length");
    expect(sent("set_advanced")).toEqual([]);
    type("Extra time before, another length", "0.7s");
    await blur("Extra time before, another length");
    await act(flush);
    expect(sent("set_advanced")).toHaveLength(1);
    expect(sent("set_advanced")[0].advanced).toMatchObject({ lead_in: 0.7, lead_out: null, quality: "high" });
    expect(choices("Extra time before")).toEqual(["Auto", "0.25s", "0.5s", "0.7s", "1s"]);
    expect(pressed("Extra time before")).toEqual(["0.7s"]);
    expect(field("Extra time before, another length").value).toBe("");
    expect(appStores().settings.get()?.advanced).toMatchObject({ leadIn: 0.7 });
  });

  it("a changed block counts its changes and its Reset sends Tovu's own values", async () => {
    fake.answer("set_advanced", (args: Record<string, unknown>) => ({ ...base, advanced: args.advanced }));
    const { done } = mount(settingsWith({ ...base, advanced: { quality: "best", sound: "mute", leadIn: 1 } }), "people");
    await done;
    expect(button("What Tovu looks for").getAttribute("aria-expanded")).toBe("true");
    const output = page().querySelector('[data-block="output"]')!;
    expect(output.textContent).toContain("Best quality · no sound · for clips and highlights");
    expect(output.querySelector('[title="Changed from Tovu\'s own"]')?.textContent).toBe("2");
    await press("Reset", output);
    expect(sent("set_advanced")[0].advanced).toMatchObject({ quality: "high", sound: "keep", lead_in: 1 });
  });

  it("a clip style change before the styles are read keeps the rest of the settings' clip style", async () => {
    fake.answer("set_clip_style", (args: Record<string, unknown>) => ({ clipStyle: args.style }));
    const { done } = mount(settingsWith({ ...base, clipStyle: { captions: "karaoke", format: "1:1", length: "auto" } }));
    fake.answer("settings", () => new Promise(() => undefined));
    await done;
    await press("Under 30s");
    expect(sent("set_clip_style")[0].style).toMatchObject({ captions: "karaoke", format: "1:1", length: "30s" });
    expect(pressed("Clip length")).toEqual(["Under 30s"]);
  });

  it("Change the look in Brand switches to the brand page's captions", async () => {
    const { onPage, done } = mount(base, "cut");
    await done;
    await press("Change the look in Brand");
    expect(onPage).toHaveBeenCalledWith("brand", "captions");
  });
});

describe("StyleKitPage", () => {
  const tracks = [
    { id: "t1", title: "Sunny", artist: "Ann", mood: "Bright", licence: "CC0", path: "/m/1.mp3", mine: false },
    { id: "t2", title: "Late", artist: null, mood: null, licence: null, path: "/m/2.mp3", mine: false },
    { id: "u1", title: "Mine", artist: null, mood: null, licence: null, path: "/w/music/u1.mp3", mine: true },
  ];

  async function mount() {
    let list = tracks.slice();
    fake.answer("music_tracks", () => list);
    fake.answer("remove_music", ({ id }: Record<string, unknown>) => {
      list = list.filter((t) => t.id !== id);
      return null;
    });
    fake.answer("add_music", ({ path }: Record<string, unknown>) => {
      const added = { id: "u2", title: "Added", artist: null, mood: null, licence: null, path: String(path), mine: true };
      list = [...list, added];
      return added;
    });
    fake.answer("settings", {});
    await appStores().musicTracks.reload();
    await render(<StyleKitPage settings={settingsWith()} openBlock={null} onPage={() => undefined} />);
  }

  it("stars, hides and shows tracks, favourites first", async () => {
    await mount();
    await press("Star Late");
    expect(Array.from(page().querySelectorAll("li .font-medium")).map((e) => e.textContent)).toEqual(["Late", "Sunny", "Mine"]);
    expect(button("Unstar Late").title).toBe("A favourite: first in the Sound tab");
    await press("Hide Sunny from the Sound tab");
    await press("Hide Late from the Sound tab");
    await press("Hide Mine from the Sound tab");
    expect(text()).toContain("0 of 3 offered in the Sound tab.");
    expect(text()).toContain("Bright · Ann · CC0 · hidden");
    await press("Show them all");
    expect(text()).toContain("3 of 3 offered in the Sound tab.");
    expect(text()).not.toContain("Show them all");
  });

  it("removes an own track from the list, the favourites and the hidden; adds one through the picker", async () => {
    await mount();
    await act(async () => appStores().editorPrefs.change({ musicFavourites: ["u1"], musicHidden: ["u1", "t2"] }));
    expect(() => button("Remove Sunny")).toThrow();
    await press("Remove Mine");
    await act(flush);
    expect(sent("remove_music")).toEqual([{ id: "u1" }]);
    expect(appStores().editorPrefs.get()).toMatchObject({ musicFavourites: [], musicHidden: ["t2"] });
    expect(text()).toContain("1 of 2 offered in the Sound tab.");
    fake.dialogAnswer = "/home/me/song.ogg";
    await press("Add your own track");
    await act(flush);
    expect(sent("add_music")).toEqual([{ path: "/home/me/song.ogg" }]);
    expect(text()).toContain("Added");
    expect(text()).toContain("2 of 3 offered in the Sound tab.");
    fake.fail("add_music", "Error: Tovu can't read that file as music.");
    await press("Add your own track");
    await act(flush);
    expect(page().querySelector('[role="alert"]')?.textContent).toBe("Tovu can't read that file as music.");
    expect(button("Add your own track").disabled).toBe(false);
  });

  it("a press shows or hides a caption style, never the last one", async () => {
    await mount();
    await act(async () => appStores().editorPrefs.change({ captionStyles: ["bold"] }));
    await press("Bold");
    expect(appStores().editorPrefs.get().captionStyles).toEqual(["bold"]);
    await press("Plain");
    expect(appStores().editorPrefs.get().captionStyles).toEqual(["bold", "plain"]);
    expect(text()).toContain("2 of ");
    await press("Back to the first three");
    expect(appStores().editorPrefs.get().captionStyles).toEqual(["bold", "pop", "plain"]);
    expect(text()).toContain("This is how your");
  });
});

describe("PostingPage", () => {
  it("keeps a connect waiting in the browser, with its Cancel, in a sheet closed and opened again, and asks it once", async () => {
    let approved!: () => void;
    fake.answer("connect_platform", () => new Promise((resolve) => (approved = () => resolve({ platform: "youtube", name: "Trip Channel", expiresAt: 0, renews: true }))));
    fake.answer("cancel_connect", null);
    let connected: unknown[] = [];
    fake.answer("social_connections", () => connected);
    await render(<PostingPage open={["youtube"]} connections={[]} />);
    await press("Connect");
    expect(text()).toContain("Approve in your browser…");
    unmount();
    await render(<PostingPage open={["youtube"]} connections={[]} />);
    expect(text()).toContain("Approve in your browser…");
    expect(() => button("Connect")).toThrow();
    await press("Cancel");
    expect(text()).toContain("Cancelling…");
    expect(sent("cancel_connect")).toHaveLength(1);
    expect(sent("connect_platform")).toEqual([{ platform: "youtube" }]);
    connected = [{ platform: "youtube", name: "Trip Channel", expiresAt: 0, renews: true }];
    await act(async () => approved());
    await flush();
    expect(appStores().connections.get()).toEqual(connected);
    expect(appStores().connections.act("youtube").phase).toBe("idle");
  });


  it("draws each target with its platform's mark and turns it on for new clips", async () => {
    await render(<PostingPage open={["youtube"]} connections={[]} />);
    expect(Array.from(page().querySelectorAll("[data-mark]")).map((m) => m.getAttribute("data-mark"))).toEqual(["tiktok", "youtube", "instagram", "facebook", "linkedin", "x"]);
    await press("New clips post to Facebook Reels");
    expect(appStores().posting.get().targets).toEqual(["tiktok", "shorts", "reels", "facebook"]);
  });
});

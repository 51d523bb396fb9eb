// @vitest-environment jsdom
import { act } from "react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { createAppStores } from "../../stores/app";
import { shortcuts } from "../../core/shortcuts";
import type { AppStores } from "../../stores/app";
import { installFake, type FakeBridge } from "../../test/fakeBridge";
import { mountEachTest, page, render, unmount } from "../../test/widget";
import { AppStoresContext } from "../../stores/appStores";
import { Post, type PostProps } from "./Post";
import { freshAnswers } from "../../stores/projectAnswers";

mountEachTest();
let fake: FakeBridge;

const text = () => page().textContent ?? "";
const button = (name: string) =>
  Array.from(page().querySelectorAll("button")).find((b) => b.textContent === name || b.getAttribute("aria-label") === name) as HTMLButtonElement | undefined;
const tab = (name: string) => Array.from(page().querySelectorAll('[role="tab"]')).find((t) => t.firstElementChild?.textContent === name);
const calls = (command: string) => fake.calls.filter((c) => c.command === command).map((c) => c.args);
async function settle() {
  for (let i = 0; i < 6; i++) await act(async () => void (await vi.advanceTimersByTimeAsync(20)));
}
async function click(el: Element | undefined) {
  expect(el).toBeTruthy();
  act(() => (el as HTMLElement).click());
  await settle();
}

const LIVE = "https://www.linkedin.com/feed/update/urn:li:share:7";
let clips: Record<string, unknown>[];
let stores: AppStores;

async function mount(props: Partial<PostProps> = {}) {
  const all: PostProps = { fileHash: "h1", sourcePaths: ["/videos/trip.mp4"], onClips: vi.fn(), onHighlight: vi.fn(), ...props };
  await render(
    <AppStoresContext.Provider value={stores}>
      <Post {...all} />
    </AppStoresContext.Provider>,
  );
  await settle();
  return all;
}

beforeEach(() => {
  vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout", "setInterval", "clearInterval", "Date"] });
  vi.setSystemTime(new Date(2026, 11, 15, 10, 0));
  localStorage.clear();
  fake = installFake();
  clips = [
    { startS: 5, endS: 20, title: "Wave", kept: true, saved: { path: "/out/Wave.mp4", at: "2026-12-14T10:00:00Z" } },
    { startS: 30, endS: 50, title: "Jump", kept: true, saved: null },
    { startS: 60, endS: 70, title: "Skipped", kept: false },
  ];
  fake.answer("settings", {});
  fake.answer("library", []);
  fake.answer("cuts_made", []);
  fake.answer("clips", () => ({ clips }));
  fake.answer("edit_clip", (args: { startS: number; endS: number; edit: { post: unknown } }) => {
    clips = clips.map((c) => (c.startS === args.startS && c.endS === args.endS ? { ...c, post: args.edit.post } : c));
    return { clips };
  });
  fake.answer("social_connections", [
    { platform: "youtube", name: "Trip Channel", expiresAt: 0, renews: true },
    { platform: "linkedin", name: "Ann Lee", expiresAt: 0, renews: true },
  ]);
  fake.answer("open_platforms", ["youtube", "linkedin", "instagram"]);
  // As the posting command: the post noted on the marked clip once YouTube took it.
  fake.answer("post_to_youtube", ({ mark }: { mark: { startS: number; endS: number } }) => {
    clips = clips.map((c) => {
      if (c.startS !== mark.startS || c.endS !== mark.endS) return c;
      const post = c.post as { posted: Record<string, string> };
      return { ...c, post: { ...post, posted: { ...post.posted, shorts: "2026-12-15T10:00:00+00:00" } } };
    });
    return { url: "https://youtube.com/shorts/abc", note: null };
  });
  fake.answer("delete_post", null);
  fake.answer("highlight_posts", []);
  stores = createAppStores();
});

afterEach(() => vi.useRealTimers());

describe("Post screen", () => {
  it("lists the kept clips, counts only the made ones and posts them to connected platforms", async () => {
    await mount();
    expect(text()).toContain("1 kept clip is not made yet.");
    expect(text()).toContain("Clip 1 of 2 · 15s · Ready");
    // Shorts is connected and the only default target that is; TikTok and Reels are not.
    expect(button("Post 1 clip")?.disabled).toBe(false);
    expect(text()).toContain("1 of 2 go now");
    await click(button("Post 1 clip"));
    expect(calls("post_to_youtube")).toEqual([
      { path: "/out/Wave.mp4", title: "Wave", description: "", fallbackTitle: "Wave", private: false, mark: { fileHash: "h1", startS: 5, endS: 20 } },
    ]);
    // The plan shown was stored before the post went out, and the post noted in it by the command.
    expect((clips[0].post as { posted: Record<string, string> }).posted.shorts).toBeTruthy();
    expect(text()).toContain("Posted to 1 of 3");
  });

  it("posts a highlight under its cut's own name, though it is shown as the Highlight", async () => {
    fake.answer("cuts_made", [
      { run_id: 4, file_hash: "h1", name: "trip", source_name: "trip.mp4", made_at: "2026-12-14 10:00:00", cut_path: "/out/trip/trip.mp4", cut_seconds: 40, cut_written_ms: 1, still_count: 0, poster_path: null, output_dir: "/out/trip", present: true, forgotten: false },
    ]);
    fake.answer("post_to_youtube", { url: "https://youtube.com/shorts/cut", note: null });
    await mount();
    expect(text()).toContain("Highlight · 0:40 · Ready");
    await click(button("Post 2 clips"));
    expect(calls("post_to_youtube")[0]).toMatchObject({ path: "/out/trip/trip.mp4", title: "trip", fallbackTitle: "trip" });
  });

  it("draws each place to post with its platform's mark", async () => {
    await mount();
    await click(tab("Where"));
    const marks = (selector: string) => Array.from(page().querySelectorAll(`${selector} [data-mark]`)).map((m) => m.getAttribute("data-mark"));
    expect(marks('[role="switch"]')).toEqual(["tiktok", "youtube", "instagram", "facebook", "linkedin", "x"]);
    // How each post went: the default targets, Shorts with the YouTube mark, Reels with Instagram's.
    await click(button("Posted it yourself?"));
    expect(marks("li[data-target]")).toEqual(["tiktok", "youtube", "instagram"]);
  });

  it.each([
    ["cannot be read (offline)", [], true],
    ["names the platforms", ["youtube"], false],
  ])("says on Where when the list of platforms to connect %s", async (_, platforms, said) => {
    fake.answer("open_platforms", platforms);
    await mount();
    await click(tab("Where"));
    expect(page().querySelector('[data-testid="platforms-unreadable"]')?.textContent ?? null).toBe(
      said ? "Tovu can't read which platforms it can connect to right now. Check the connection and open Post again." : null,
    );
  });

  it("steps to the next row with the arrow key and leaves one out", async () => {
    await mount();
    act(() => shortcuts.dispatch(new KeyboardEvent("keydown", { key: "ArrowRight", bubbles: true })));
    await settle();
    expect(text()).toContain("Clip 2 of 2 · 20s · Not made yet");
    expect(text()).toContain("Not made yet, so it can't be posted.");
    await click(button("Leave this one out"));
    expect((clips[1].post as { skip: boolean }).skip).toBe(true);
    expect(text()).toContain("Include this one");
  });

  it("comes back to the row and the composer's tab the user left after a look at another screen", async () => {
    await mount();
    act(() => shortcuts.dispatch(new KeyboardEvent("keydown", { key: "ArrowRight", bubbles: true })));
    await settle();
    await click(tab("Where"));
    unmount();
    await mount();
    expect(text()).toContain("Clip 2 of 2 · 20s · Not made yet");
    expect(tab("Where")?.getAttribute("aria-selected")).toBe("true");
    // A row handed over from another screen is the user's newer word.
    unmount();
    stores.posting.handRow("h1", "clip:h1:5-20");
    await mount();
    expect(text()).toContain("Clip 1 of 2 · 15s · Ready");
  });

  const madeHighlight = { run_id: 4, file_hash: "h1", name: "trip", source_name: "trip.mp4", made_at: "2026-12-14 10:00:00", cut_path: "/out/trip/trip.mp4", cut_seconds: 40, cut_written_ms: 1, still_count: 0, poster_path: null, output_dir: "/out/trip", present: true, forgotten: false };
  it.each([
    ["a clip's", false, "edit_clip", []],
    ["the highlight's", false, "set_highlight_post", [madeHighlight]],
    ["a clip's", true, "edit_clip", []],
    ["the highlight's", true, "set_highlight_post", [madeHighlight]],
  ])("says %s plan change that fails after the user left Post when they come back (back before its answer, said at once: %s)", async (_what, backFirst, command, made) => {
    fake.answer("cuts_made", made);
    await mount();
    let refuse = () => undefined as void;
    fake.answer(command, () => new Promise((_resolve, reject) => (refuse = () => reject("Tovu couldn't save that plan."))));
    await click(button("Leave this one out"));
    expect(calls(command)).toHaveLength(1);
    unmount();
    if (backFirst) {
      await mount();
      expect(text()).not.toContain("Tovu couldn't save that plan.");
    }
    refuse();
    await settle();
    if (!backFirst) await mount();
    expect(text()).toContain("Tovu couldn't save that plan.");
  });

  it("offers making the unmade clips only while the engine would take the job, whoever holds it", async () => {
    // Another video's previews being prepared give way to the save.
    fake.answer("prepare_media", () => new Promise(() => undefined));
    void stores.run.prepare(["/videos/other.mp4"], "h2");
    await mount();
    await act(async () => fake.emit("tovu://engine", { running: true, yieldable: true, background: false }));
    const make = () => button("Make it now");
    expect(make()?.disabled).toBe(false);
    // A download, a look for a person or a highlight started elsewhere: the engine says so.
    await act(async () => fake.emit("tovu://engine", { running: true, yieldable: false, background: false }));
    expect(make()?.disabled).toBe(true);
    expect(make()?.title).toBe("Tovu is busy");
    // A preparation of this video's previews gives way to the save.
    await act(async () => fake.emit("tovu://engine", { running: true, yieldable: true, background: false }));
    expect(make()?.disabled).toBe(false);
    await act(async () => fake.emit("tovu://engine", { running: false }));
    expect(make()?.disabled).toBe(false);
  });

  it("reads \"Making…\" on the composer's Make while the save it started runs, and offers it again once the save ends", async () => {
    clips = [clips[1]];
    let end = (_: unknown) => undefined as void;
    fake.answer("save_clips", () => new Promise((resolve) => (end = resolve)));
    await mount();
    const make = () => Array.from(page().querySelectorAll<HTMLButtonElement>('[data-testid="post-composer"] button')).find((b) => /^Mak(e it now|ing…)$/.test(b.textContent ?? ""));
    expect(make()?.textContent).toBe("Make it now");
    await click(make()!);
    expect(calls("save_clips")).toHaveLength(1);
    expect(make()?.textContent).toBe("Making…");
    expect(make()?.disabled).toBe(true);
    await act(async () => end({ ok: false, code: null, detail: "cancelled" }));
    await settle();
    expect(make()?.textContent).toBe("Make it now");
    expect(make()?.disabled).toBe(false);
  });

  it("makes the clips in the shape and captions picked for this video, on Set up or Keep, over the clip style's", async () => {
    fake.answer("save_clips", { ok: true, code: 0, detail: null });
    stores.answers.save("h1", { ...freshAnswers(null), make: "clips", shape: "1:1", captions: "plain" });
    await mount();
    await click(button("Make it now"));
    expect(calls("save_clips")[0]).toMatchObject({ ranks: [2], format: "1:1", captions: "plain" });
    // A newer pick elsewhere is the one in force here.
    act(() => stores.answers.change("h1", { shape: "16:9" }));
    await settle();
    await click(button("Make it now"));
    expect(calls("save_clips")[1]).toMatchObject({ format: "16:9", captions: "plain" });
  });

  it("tells what to do when nothing is kept", async () => {
    clips = [{ startS: 5, endS: 20, title: "Wave", kept: false }];
    const props = await mount();
    expect(text()).toContain("No clips kept yet");
    expect(text()).toContain("Tovu found 1 clip, and none is kept. Keep the ones worth posting and make them, and they will be here. A highlight can be posted too, once it is made.");
    await click(button("Choose clips"));
    expect(props.onClips).toHaveBeenCalled();
  });
});

describe("composer", () => {
  /** A connected platform that signs Tovu out when `command` reaches it; answers what it says then. */
  function signsOut(command: string, connection: { platform: string; name: string }, shown: string): string {
    const said = `${shown} signed Tovu out. Connect it again in Settings → Posting.`;
    let connected = [{ ...connection, expiresAt: 0, renews: true }];
    fake.answer("social_connections", () => connected);
    fake.answer(command, () => {
      connected = [];
      throw said;
    });
    return said;
  }
  function expectSignedOut(said: string) {
    expect(text()).toContain(said);
    expect(text()).not.toContain("Posts from Tovu as");
    expect(text()).toContain("Not connected: opens its upload page");
  }

  it("asks before deleting a live post, and deletes nothing until confirmed", async () => {
    clips = [{ ...clips[0], post: { to: ["linkedin"], text: {}, when: null, posted: { linkedin: "2026-12-15T08:00:00.000Z" } } }];
    stores.posting.tell("clip:h1:5-20", "linkedin", { url: LIVE });
    await mount();
    await click(tab("Where"));
    await click(button("Delete this post"));
    expect(calls("delete_post")).toEqual([]);
    expect(page().querySelector('[role="alertdialog"]')?.textContent).toContain("Delete it from LinkedIn?");
    await click(button("Keep it"));
    expect(calls("delete_post")).toEqual([]);
    expect(button("Delete this post")).toBeTruthy();

    await click(button("Delete this post"));
    await click(button("Delete"));
    expect(calls("delete_post")).toEqual([{ url: LIVE }]);
    expect((clips[0].post as { posted: Record<string, string> }).posted).toEqual({});
    expect(text()).toContain("Deleted from LinkedIn.");
  });

  it("asks the platform to delete a post once, however often Delete is pressed while it deletes", async () => {
    clips = [{ ...clips[0], post: { to: ["linkedin"], text: {}, when: null, posted: { linkedin: "2026-12-15T08:00:00.000Z" } } }];
    stores.posting.tell("clip:h1:5-20", "linkedin", { url: LIVE });
    let release!: () => void;
    fake.answer("delete_post", () => new Promise<null>((resolve) => (release = () => resolve(null))));
    await mount();
    await click(tab("Where"));
    await click(button("Delete this post"));
    await click(button("Delete"));
    if (button("Delete this post")) {
      await click(button("Delete this post"));
      await click(button("Delete"));
    }
    act(() => release());
    await settle();
    expect(calls("delete_post")).toEqual([{ url: LIVE }]);
    expect(text()).toContain("Deleted from LinkedIn.");
  });

  it("shows a platform that signed Tovu out while deleting a post as not connected", async () => {
    clips = [{ ...clips[0], post: { to: ["linkedin"], text: {}, when: null, posted: { linkedin: "2026-12-15T08:00:00.000Z" } } }];
    stores.posting.tell("clip:h1:5-20", "linkedin", { url: LIVE });
    const said = signsOut("delete_post", { platform: "linkedin", name: "Ann Lee" }, "LinkedIn");
    await mount();
    await click(tab("Where"));
    expect(text()).toContain("Posts from Tovu as Ann Lee");
    await click(button("Delete this post"));
    await click(button("Delete"));
    expectSignedOut(said);
  });

  it("never offers a post that went out again unasked, though no page came back and the note couldn't be written", async () => {
    clips = [{ ...clips[0], post: { to: ["shorts"], text: {}, when: null, posted: {} } }];
    const unnoted = "Posted, but Tovu couldn't note it here (Tovu couldn't save that change.). Mark it posted.";
    fake.answer("post_to_youtube", { url: "", note: unnoted });
    await mount();
    await click(tab("Where"));
    await click(button("Post 1 clip"));
    expect(calls("post_to_youtube")).toHaveLength(1);
    expect(text()).toContain(unnoted);
    // Neither the Post button nor "Post only this one now" sends it again; "Post again" does, when asked.
    expect(button("Post 0 clips")?.disabled).toBe(true);
    expect(button("Post only this one now, to 0")?.disabled).toBe(true);
    await click(button("Post again"));
    expect(calls("post_to_youtube")).toHaveLength(2);
  });

  it("shows a platform that signed Tovu out as not connected, with no try that must fail and a way to connect", async () => {
    clips = [{ ...clips[0], post: { to: ["shorts"], text: {}, when: null, posted: {} } }];
    const said = signsOut("post_to_youtube", { platform: "youtube", name: "Trip Channel" }, "YouTube");
    await mount();
    await click(tab("Where"));
    expect(text()).toContain("Posts from Tovu as Trip Channel");
    await click(button("Post 1 clip"));
    expectSignedOut(said);
    expect(button("Try again")).toBeUndefined();
    await click(button("Connect in Settings"));
    expect(stores.overlays.get()).toMatchObject({ settingsOpen: true, settingsPage: "posting" });
  });

  it("keeps the caption being typed when the clip is read again with another automatic caption, and commits it", async () => {
    await mount();
    const field = () => page().querySelector<HTMLTextAreaElement>('textarea[aria-label="Caption for this clip"]')!;
    const setter = Object.getOwnPropertyDescriptor(HTMLTextAreaElement.prototype, "value")!.set!;
    act(() => {
      setter.call(field(), "Big wave");
      field().dispatchEvent(new Event("input", { bubbles: true }));
    });
    // Work elsewhere gives the clip a new title: its automatic caption changes under the field.
    clips = clips.map((c, i) => (i === 0 ? { ...c, title: "Wave at sea" } : c));
    await act(async () => void (await stores.clips.of("h1").load()));
    await settle();
    expect(field().value).toBe("Big wave");
    act(() => field().dispatchEvent(new FocusEvent("focusout", { bubbles: true })));
    await settle();
    expect((clips[0].post as { text: Record<string, string> }).text.all).toBe("Big wave");
  });

  it("commits the caption on blur and turns a chip off everywhere in it", async () => {
    clips[0] = { ...clips[0], kind: "story" };
    await mount();
    const field = page().querySelector<HTMLTextAreaElement>('textarea[aria-label="Caption for this clip"]')!;
    const setter = Object.getOwnPropertyDescriptor(HTMLTextAreaElement.prototype, "value")!.set!;
    act(() => {
      setter.call(field, "Big wave #storytime then #storytime");
      field.dispatchEvent(new Event("input", { bubbles: true }));
    });
    expect(calls("edit_clip")).toEqual([]);
    act(() => field.dispatchEvent(new FocusEvent("focusout", { bubbles: true })));
    await settle();
    expect((clips[0].post as { text: Record<string, string> }).text.all).toBe("Big wave #storytime then #storytime");
    expect(text()).toContain("35 / 100 · Shorts title");
    await click(button("#storytime"));
    expect((clips[0].post as { text: Record<string, string> }).text.all).toBe("Big wave then");
  });
});

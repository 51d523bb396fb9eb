// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { installFake, type FakeBridge } from "../test/fakeBridge";
import { clipWith } from "../test/views";
import type { Clip } from "../commands/clips";
import { ClipsStores } from "./clips";
import { HighlightPlans } from "./highlightPlans";
import { PostingQueue, TIKTOK_NOT_COPIED, type EnqueueRequest } from "./postingQueue";
import { rowOf, type PostSubject } from "./postRules";
import { createAppStores } from "./app";

let fake: FakeBridge;
let clips: Clip[];
let queue: PostingQueue;
let copyRefused: boolean;
let plans: { clips: ClipsStores; highlights: HighlightPlans };
let cutPath: string;

const clip: PostSubject = { kind: "clip", fileHash: "h", startS: 10, endS: 20 };
const ROW = "clip:h:10-20";
const NOTED = "2026-03-01T10:00:00+00:00";

const request = (platforms: string[], target: PostSubject = clip): EnqueueRequest => ({
  target,
  sourcePath: "/videos/talk.mp4",
  name: "Talk",
  path: "/made/talk-1.mp4",
  title: "Talk",
  coverS: 1.2345,
  items: platforms.map((platform) => ({ platform, words: `words for ${platform}` })),
});

/** Lets the queue run until it has nothing left. */
async function drained(): Promise<void> {
  for (let i = 0; i < 50 && queue.get().tasks.length; i++) await vi.advanceTimersByTimeAsync(0);
  await vi.advanceTimersByTimeAsync(0);
}

/** As the posting commands do: the post noted on the marked clip once the platform took it. */
function noted(command: string) {
  return (args: Record<string, unknown>) => {
    const mark = args.mark as { startS: number; endS: number };
    const found = clips.find((c) => c.startS === mark.startS && c.endS === mark.endS);
    const platform = { post_to_youtube: "shorts", post_to_instagram: "reels", post_to_facebook: "facebook" }[command]!;
    if (found?.post) found.post = { ...found.post, posted: { ...(found.post.posted ?? {}), [platform]: NOTED } };
    return { url: `https://example.test/${command}`, note: null };
  };
}

beforeEach(() => {
  vi.useFakeTimers();
  localStorage.clear();
  fake = installFake();
  clips = [clipWith({ startS: 10, endS: 20, saved: { path: "/made/talk-1.mp4" } })];
  fake.answer("clips", () => ({ fileHash: "h", clips }));
  fake.answer("edit_clip", (args: Record<string, unknown>) => {
    const found = clips.find((c) => c.startS === args.startS && c.endS === args.endS);
    if (!found) throw "That clip isn't in this video any more.";
    Object.assign(found, args.edit);
    return { fileHash: "h", clips };
  });
  for (const command of ["post_to_youtube", "post_to_instagram", "post_to_facebook"]) fake.answer(command, noted(command));
  fake.answer("post_to_tiktok", { url: "", note: null });
  fake.fail("post_to_linkedin", "Error: LinkedIn turned the video down.");
  fake.answer("highlight_posts", []);
  fake.answer("set_highlight_post", (args: Record<string, unknown>) => [{ run_id: args.runId, post: args.post }]);
  copyRefused = false;
  plans = { clips: new ClipsStores(), highlights: new HighlightPlans(() => Promise.resolve()) };
  queue = new PostingQueue(async () => {
    if (copyRefused) throw new Error("no clipboard");
  }, plans);
});

afterEach(() => {
  vi.useRealTimers();
});

describe("the posting queue", () => {
  it("posts one at a time, follows progress, marks the plan and gives one notice", async () => {
    let release!: () => void;
    fake.answer("post_to_youtube", () => new Promise((resolve) => (release = () => resolve({ url: "https://yt.test/1", note: null }))));
    queue.enqueue(request(["shorts", "reels"]));
    queue.enqueue(request(["shorts"]));
    expect(queue.get().tasks.map((t) => [t.platform, t.state])).toEqual([["shorts", "posting"], ["reels", "waiting"]]);
    expect(queue.outcome(ROW, "reels")).toMatchObject({ queued: true, progress: null });

    queue.enqueue(request(["facebook"], { kind: "clip", fileHash: "h", startS: 30, endS: 40 }));
    await vi.advanceTimersByTimeAsync(0);
    fake.emit("tovu://posting", { platform: "shorts", stage: "processing", fraction: 0.9 });
    fake.emit("tovu://posting", { platform: "reels", stage: "uploading", fraction: 0.1 });
    expect(queue.outcome(ROW, "shorts")).toMatchObject({ progress: 0.9, said: "Uploaded. Shorts is getting it ready…" });
    expect(queue.get().tasks[0]).toMatchObject({ fraction: 0.9, processing: true });
    expect(queue.outcome(ROW, "reels").progress).toBeNull();
    release();
    await drained();

    expect(fake.commands().filter((c) => c.startsWith("post_to_"))).toEqual(["post_to_youtube", "post_to_instagram", "post_to_facebook"]);
    expect(fake.calls.find((c) => c.command === "post_to_instagram")?.args).toMatchObject({ coverMs: 1235, caption: "words for reels" });
    expect(queue.outcome(ROW, "shorts")).toEqual({ progress: null, queued: false, said: null, failed: false, url: "https://yt.test/1", sent: false, posted: true, deleting: false });
    // The plan shown was stored before the first post went out; each post was marked with its clip.
    expect(fake.commands().indexOf("edit_clip")).toBeLessThan(fake.commands().indexOf("post_to_youtube"));
    expect(fake.calls.filter((c) => c.command.startsWith("post_to_")).map((c) => c.args.mark)).toEqual([
      { fileHash: "h", startS: 10, endS: 20 },
      { fileHash: "h", startS: 10, endS: 20 },
      { fileHash: "h", startS: 30, endS: 40 },
    ]);
    expect(plans.clips.of("h").clips()[0].post).toMatchObject({ to: ["tiktok", "shorts", "reels"], posted: { reels: NOTED } });
    expect(queue.get().notice).toEqual({ text: "Posted to Shorts, Reels and Facebook", failed: false, fileHash: "h", sourcePath: "/videos/talk.mp4" });
    expect(fake.listenerCount("tovu://posting")).toBe(0);
    await vi.advanceTimersByTimeAsync(8000);
    expect(queue.get().notice).toBeNull();
  });

  it("a LinkedIn failure beside a TikTok send leads the notice and keeps it 16 s", async () => {
    copyRefused = true;
    queue.enqueue(request(["tiktok", "linkedin"]));
    await drained();
    expect(queue.outcome(ROW, "tiktok")).toMatchObject({ sent: true, said: TIKTOK_NOT_COPIED });
    expect(queue.outcome(ROW, "linkedin")).toMatchObject({ failed: true, said: "LinkedIn turned the video down." });
    expect(clips[0].post?.posted).toEqual({});
    expect(queue.get().notice).toMatchObject({ text: "Couldn't post to LinkedIn · sent to TikTok drafts", failed: true });
    await vi.advanceTimersByTimeAsync(15000);
    expect(queue.get().notice).not.toBeNull();
    await vi.advanceTimersByTimeAsync(1000);
    expect(queue.get().notice).toBeNull();
  });

  it("tells a TikTok video still processing by the answer's key, whatever its note says", async () => {
    const cases = [
      { reply: { url: "", note: "Any words at all.", stillProcessing: true }, notice: "TikTok is still processing it" },
      { reply: { url: "", note: "TikTok is still processing it, reworded." }, notice: "Sent to TikTok drafts" },
      { reply: { url: "", note: null, stillProcessing: false }, notice: "Sent to TikTok drafts" },
    ];
    for (const { reply, notice } of cases) {
      fake.answer("post_to_tiktok", reply);
      queue.enqueue(request(["tiktok"]));
      await drained();
      expect(queue.get().notice?.text).toBe(notice);
      expect(queue.outcome(ROW, "tiktok")).toMatchObject({ sent: true, said: reply.note ?? expect.any(String) });
    }
    expect(fake.calls.find((c) => c.command === "post_to_tiktok")?.args).toEqual({ path: "/made/talk-1.mp4" });
  });

  it("marks a post with the clip where its store has moved it, and shows the command's note", async () => {
    const store = plans.clips.of("h");
    await store.load();
    await store.edit({ startS: 10, endS: 20 }, { startS: 11, endS: 20 });
    fake.answer("post_to_youtube", () => ({ url: "", note: "Posted, but Tovu couldn't note it here (the clip is gone). Mark it posted." }));
    queue.enqueue(request(["shorts"]));
    await drained();
    expect(fake.calls.find((c) => c.command === "post_to_youtube")?.args.mark).toEqual({ fileHash: "h", startS: 11, endS: 20 });
    expect(queue.outcome(ROW, "shorts")).toMatchObject({ failed: false, url: null, said: "Posted, but Tovu couldn't note it here (the clip is gone). Mark it posted." });
  });

  it("marks a highlight's post with its run, its plan stored first and read again after", async () => {
    queue.setDefaultTargets(["linkedin", "facebook"]);
    queue.enqueue(request(["facebook"], { kind: "cut", fileHash: "h", runId: 7 }));
    await drained();
    expect(fake.calls.find((c) => c.command === "set_highlight_post")?.args).toMatchObject({ runId: 7, post: { to: ["facebook", "linkedin"] } });
    expect(fake.calls.find((c) => c.command === "post_to_facebook")?.args.mark).toEqual({ fileHash: "h", runId: 7 });
    expect(fake.commands()[fake.commands().length - 1]).toBe("highlight_posts");
  });

  it.each([
    ["a clip", clip, () => void (clips[0].saved = { ...clips[0].saved!, path: "/made/Trip/talk-1.mp4" })],
    ["a highlight", { kind: "cut", fileHash: "h", runId: 7 } as PostSubject, () => void (cutPath = "/made/Trip/talk-1.mp4")],
  ])("posts %s with its made file as stored when each post starts: a rename of the project while the first uploads moved it", async (_, target, moved) => {
    const stores = createAppStores();
    queue = stores.posting;
    cutPath = "/made/talk-1.mp4";
    fake.answer("cuts_made", () => [{ run_id: 7, file_hash: "h", cut_path: cutPath }]);
    let uploaded = () => undefined as void;
    fake.answer("post_to_youtube", () => new Promise((resolve) => (uploaded = () => resolve({ url: "", note: null }))));
    fake.answer("rename_project", () => {
      moved();
      return { name: "Trip", moved: true, note: null };
    });
    fake.answer("library", []);
    queue.enqueue(request(["shorts", "facebook"], target));
    await vi.advanceTimersByTimeAsync(0);
    expect(fake.calls.find((c) => c.command === "post_to_youtube")?.args.path).toBe("/made/talk-1.mp4");
    await stores.places.renameProject("h", "Trip");
    uploaded();
    await drained();
    expect(fake.calls.find((c) => c.command === "post_to_facebook")?.args.path).toBe("/made/Trip/talk-1.mp4");
    expect(queue.outcome(rowOf(target), "facebook")).toMatchObject({ failed: false });
  });

  it("reads the connections again after a post fails, so a platform that signed Tovu out shows so", async () => {
    const stores = createAppStores();
    queue = stores.posting;
    let connected = [{ platform: "youtube", name: "Ann", expiresAt: 0, renews: true }];
    fake.answer("social_connections", () => connected);
    await stores.connections.load();
    expect(stores.connections.get().map((c) => c.platform)).toEqual(["youtube"]);
    fake.answer("post_to_youtube", () => {
      connected = [];
      throw "YouTube signed Tovu out. Connect it again in Settings → Posting.";
    });
    queue.enqueue(request(["shorts"]));
    await drained();
    expect(queue.outcome(ROW, "shorts")).toMatchObject({ failed: true, said: "YouTube signed Tovu out. Connect it again in Settings → Posting." });
    expect(stores.connections.get()).toEqual([]);
  });

  it("hands over a row, else the row of the video's posting task", () => {
    queue.handRow("h", "clip:h:1-2");
    expect(queue.takeRow("h")).toBe("clip:h:1-2");
    expect(queue.takeRow("h")).toBeUndefined();
    queue.enqueue(request(["facebook"]));
    expect(queue.takeRow("h")).toBe(ROW);
    expect(queue.takeRow("other")).toBeUndefined();
  });
});

describe("highlight plans", () => {
  it("change from the plan stored now with the stored default targets, and tell when one was posted", async () => {
    vi.useRealTimers();
    queue.setDefaultTargets(["linkedin", "x", "facebook"]);
    const { highlights } = plans;
    expect(highlights.hasPosts(7)).toBe(false);
    await highlights.change(7, queue.onStoredPlan((p) => ({ ...p, posted: { linkedin: "t" } })));
    expect(fake.calls.find((c) => c.command === "set_highlight_post")?.args).toMatchObject({ runId: 7, post: { to: ["facebook", "linkedin"] }, base: {} });
    // The next change goes with the plan it was made from, as read from the native side.
    const stored = { to: ["linkedin"], posted: { linkedin: "t", facebook: "u" } };
    fake.answer("highlight_posts", [{ run_id: 7, post: stored }]);
    await highlights.change(7, queue.onStoredPlan((p) => ({ ...p, skip: true })));
    expect(fake.calls.filter((c) => c.command === "set_highlight_post")[1].args.base).toEqual(stored);
    expect(highlights.hasPosts(7)).toBe(true);
  });
});

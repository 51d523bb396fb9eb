// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { installFake, type FakeBridge } from "../test/fakeBridge";
import type { Clip } from "../commands/clips";
import { changeClipPlan, changeCutPlan, hasPosts, PostingQueue, setDefaultTargets, TIKTOK_NOT_COPIED, type EnqueueRequest } from "./postingQueue";
import type { PostSubject } from "./postRules";

let fake: FakeBridge;
let clips: Clip[];
let queue: PostingQueue;
let copyRefused: boolean;

const clip: PostSubject = { kind: "clip", fileHash: "h", startS: 10, endS: 20 };
const ROW = "clip:h:10-20";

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

beforeEach(() => {
  vi.useFakeTimers();
  localStorage.clear();
  fake = installFake();
  clips = [{ startS: 10, endS: 20, saved: { path: "/made/talk-1.mp4" } }];
  fake.answer("clips", () => ({ fileHash: "h", clips }));
  fake.answer("edit_clip", (args: Record<string, unknown>) => {
    const found = clips.find((c) => c.startS === args.startS && c.endS === args.endS);
    if (!found) throw "That clip isn't in this video any more.";
    Object.assign(found, args.edit);
    return { fileHash: "h", clips };
  });
  for (const command of ["post_to_youtube", "post_to_instagram", "post_to_facebook"])
    fake.answer(command, () => ({ url: `https://example.test/${command}`, note: null }));
  fake.answer("post_to_tiktok", { url: "", note: null });
  fake.fail("post_to_linkedin", "Error: LinkedIn turned the video down.");
  copyRefused = false;
  queue = new PostingQueue(async () => {
    if (copyRefused) throw new Error("no clipboard");
  }, () => new Date("2026-03-01T10:00:00Z"));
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
    expect(queue.outcome(ROW, "shorts")).toEqual({ progress: null, queued: false, said: null, failed: false, url: "https://yt.test/1", sent: false });
    expect(clips[0].post).toMatchObject({ posted: { shorts: "2026-03-01T10:00:00.000Z", reels: "2026-03-01T10:00:00.000Z" } });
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
    expect(clips[0].post).toBeUndefined();
    expect(queue.get().notice).toMatchObject({ text: "Couldn't post to LinkedIn · sent to TikTok drafts", failed: true });
    await vi.advanceTimersByTimeAsync(15000);
    expect(queue.get().notice).not.toBeNull();
    await vi.advanceTimersByTimeAsync(1000);
    expect(queue.get().notice).toBeNull();
  });

  it("records a post whose clip was re-trimmed during the upload, so it is not posted twice", async () => {
    fake.answer("post_to_youtube", () => {
      clips[0].startS = 11; // trimmed in the editor while the upload ran
      return { url: "https://yt.test/2", note: "Live now." };
    });
    const told: unknown[] = [];
    window.addEventListener("tovu:clips-changed", (e) => told.push((e as CustomEvent).detail));
    queue.enqueue(request(["shorts"]));
    await drained();
    expect(told).toEqual([{ fileHash: "h", list: clips }]);
    expect(clips[0]).toMatchObject({ startS: 11, post: { posted: { shorts: "2026-03-01T10:00:00.000Z" } } });
    expect(queue.outcome(ROW, "shorts")).toMatchObject({ said: "Live now.", failed: false });
  });

  it("says so when a successful post cannot be noted", async () => {
    fake.answer("post_to_facebook", () => {
      clips = [];
      return { url: "", note: null };
    });
    queue.enqueue(request(["facebook"]));
    await drained();
    expect(queue.outcome(ROW, "facebook")).toMatchObject({
      failed: false,
      url: null,
      said: "Posted, but Tovu couldn't note it here (the clip is no longer in this video). Mark it posted.",
    });
    expect(queue.get().notice?.text).toBe("Posted to Facebook");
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

describe("post plans", () => {
  it("runs one video's changes one after another, even past a failure", async () => {
    vi.useRealTimers();
    const first = changeClipPlan("h", 10, 20, (p) => ({ ...p, to: [...p.to, "linkedin"] }));
    const broken = changeClipPlan("h", 10, 20, () => {
      throw new Error("bad change");
    });
    const third = changeClipPlan("h", 10, 20, (p) => ({ ...p, when: "2026-03-02T09:00:00Z" }));
    await first;
    await expect(broken).rejects.toThrow("bad change");
    await third;
    expect(clips[0].post).toMatchObject({ to: ["tiktok", "shorts", "reels", "linkedin"], when: "2026-03-02T09:00:00Z" });
    expect(await changeClipPlan("h", 99, 100, (p) => p)).toBeUndefined();
  });

  it("keeps a highlight's plan in storage with the stored default targets", () => {
    setDefaultTargets(["linkedin", "x", "facebook"]);
    expect(hasPosts(7)).toBe(false);
    const plan = changeCutPlan(7, (p) => ({ ...p, posted: { linkedin: "t" } }));
    expect(plan.to).toEqual(["facebook", "linkedin"]);
    expect(hasPosts(7)).toBe(true);
  });
});

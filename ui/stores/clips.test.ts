// @vitest-environment jsdom
import { beforeEach, describe, expect, expectTypeOf, it } from "vitest";
import type { ArgsOf, ResultOf } from "../commands/call";
import { installFake, type FakeBridge } from "../test/fakeBridge";
import { clipWith } from "../test/views";
import * as clipCommands from "../commands/clips";
import type { Clip } from "../commands/clips";
import { ClipsStores, Refused, sameClip, type VideoClips } from "./clips";

let fake: FakeBridge;
let clips: Clip[];
let stores: ClipsStores;
let store: VideoClips;
/** Answers of edit_clip held back until released, in the order asked. */
let held: (() => void)[];
let holding: boolean;

const view = () => ({ fileHash: "h", clips: clips.map((c) => ({ ...c })) });

beforeEach(() => {
  fake = installFake();
  clips = [clipWith({ startS: 10, endS: 20 }), clipWith({ startS: 30, endS: 40, kept: true })];
  held = [];
  holding = false;
  fake.answer("clips", view);
  // As the native side: the clip within 0.005 s of the bounds; a trim keeps where it was found.
  fake.answer("edit_clip", async (args: Record<string, unknown>) => {
    if (holding) await new Promise<void>((release) => held.push(release));
    const clip = clips.find((c) => sameClip(c, args as { startS: number; endS: number }));
    if (!clip) throw "That clip isn't in the list any more. Find clips again, or reopen this video.";
    const { postBase: _base, ...edit } = args.edit as Record<string, unknown>;
    if (typeof edit.startS === "number") clip.found ??= { startS: clip.startS, endS: clip.endS, title: null };
    Object.assign(clip, edit);
    return view();
  });
  stores = new ClipsStores();
  store = stores.of("h");
});

const edits = () => fake.calls.filter((c) => c.command === "edit_clip").map((c) => c.args);
const release = async () => {
  while (held.length) {
    held.shift()!();
    await new Promise((r) => setTimeout(r, 0));
  }
};

describe("a video's clips store", () => {
  it("takes bounds within the native side's tolerance as the same clip", () => {
    const at = { startS: 10, endS: 20 };
    expect(sameClip(at, { startS: 10.004, endS: 19.996 })).toBe(true);
    expect(sameClip(at, { startS: 10.005, endS: 20 })).toBe(false);
    expect(sameClip(at, { startS: 10, endS: 20.0051 })).toBe(false);
  });

  it("edits one at a time in the order asked, each naming the clip where the edits before it moved it", async () => {
    await store.load();
    holding = true;
    const trim = store.edit({ startS: 10, endS: 20 }, { startS: 12, endS: 20 });
    const keep = store.edit({ startS: 10, endS: 20 }, { kept: true });
    // The keep shows at once; the trim's answer waits for the keep's.
    expect(store.clips()[0]).toMatchObject({ startS: 10, kept: true });
    await new Promise((r) => setTimeout(r, 0));
    expect(edits()).toHaveLength(1);
    await release();
    await Promise.all([trim, keep]);
    expect(edits().map((e) => [e.startS, e.endS, e.edit])).toEqual([
      [10, 20, { startS: 12, endS: 20 }],
      [12, 20, { kept: true }],
    ]);
    expect(store.clips()[0]).toMatchObject({ startS: 12, kept: true });
  });

  it("keeps undo entries for keeping, dropping and trims, and reads the list again after each undo", async () => {
    await store.load();
    let unmarked = 0;
    await store.edit(clips[1], { kept: false }, { alsoOnUndo: () => unmarked++ });
    await store.edit({ startS: 10, endS: 20 }, { startS: 11, endS: 20 });
    await store.edit({ startS: 11, endS: 20 }, { title: "Lake" });
    expect(store.undo.get().entries.map((e) => e.label)).toEqual(["drop", "trim"]);

    const reads = () => fake.commands().filter((c) => c === "clips").length;
    const before = reads();
    expect(await store.undoNewest()).toBeUndefined();
    expect(edits()[edits().length - 1]).toMatchObject({ startS: 11, endS: 20, edit: { startS: 10, endS: 20 } });
    expect(await store.undoNewest()).toBeUndefined();
    expect(edits()[edits().length - 1]).toMatchObject({ startS: 30, endS: 40, edit: { kept: true } });
    expect(unmarked).toBe(1);
    expect(reads()).toBe(before + 2);
    expect(store.undo.newest()).toBeNull();
  });

  it("passes a failed edit on and reads the list again", async () => {
    await store.load();
    clips.splice(0, 1);
    await expect(store.edit({ startS: 10, endS: 20 }, { kept: true })).rejects.toThrow("isn't in the list");
    await new Promise((r) => setTimeout(r, 0));
    expect(store.clips()).toHaveLength(1);
  });

  it("changes posting plans from the plan stored now, in order past a failure; a clip gone gives nothing", async () => {
    const first = store.changePlan({ startS: 10, endS: 20 }, (stored) => ({ ...(stored as object), to: ["linkedin"] }));
    const broken = store.changePlan({ startS: 10, endS: 20 }, () => {
      throw new Error("bad change");
    });
    const third = store.changePlan({ startS: 10, endS: 20 }, (stored) => ({ ...(stored as object), when: "2026-03-02T09:00:00Z" }));
    expect(await first).toHaveLength(2);
    await expect(broken).rejects.toThrow("bad change");
    await third;
    expect(clips[0].post).toEqual({ to: ["linkedin"], when: "2026-03-02T09:00:00Z" });
    // Each change goes with the plan it was made from, for the native side to write over what it holds by then.
    expect(edits().map((e) => (e.edit as { postBase: unknown }).postBase)).toEqual([{}, { to: ["linkedin"] }]);
    expect(await store.changePlan({ startS: 99, endS: 100 }, (p) => p)).toBeUndefined();
  });

  it("records nothing to take back for an edit answered after another video was opened", async () => {
    holding = true;
    const keeping = store.edit({ startS: 10, endS: 20 }, { kept: true });
    await new Promise((r) => setTimeout(r, 0));
    stores.open("other");
    await release();
    await keeping;
    stores.open("h");
    expect(store.undo.newest()).toBeNull();
  });

  it("refuses every change and every undo, sending nothing, while the video's save job runs", async () => {
    let saving = false;
    const guarded = new ClipsStores(() => saving).of("h");
    await guarded.edit({ startS: 10, endS: 20 }, { kept: true });
    saving = true;
    const before = edits().length;
    await expect(guarded.edit({ startS: 30, endS: 40 }, { music: { track: "calm" } })).rejects.toBeInstanceOf(Refused);
    expect(await guarded.undoNewest()).toBeUndefined();
    expect(edits()).toHaveLength(before);
    expect(guarded.undo.newest()?.label).toBe("keep");
  });

  it("is one per video: opening a video empties what the others could take back, and every list is heard", async () => {
    const heard: [string, number][] = [];
    stores.listen((hash, shown) => heard.push([hash, shown?.clips.length ?? 0]));
    expect(stores.of("h")).toBe(store);
    await store.edit({ startS: 10, endS: 20 }, { kept: true });
    stores.open("h");
    expect(store.undo.newest()?.label).toBe("keep");
    stores.open("other");
    expect(store.undo.newest()).toBeNull();
    expect(heard).toContainEqual(["h", 2]);
  });
});

// The store passes the native declarations through: a key or a type edit_clip does not take,
// and a field the clips view does not hold, fail `tsc` (these lines are checked by it, and an
// expected error that does not come fails it too).
describe("the clips store's types", () => {
  it("takes only what edit_clip takes and answers only what the clips view holds", async () => {
    expectTypeOf<Exclude<Parameters<VideoClips["edit"]>[1], (clip: never) => unknown>>().toEqualTypeOf<ArgsOf<"edit_clip">["edit"]>();
    expectTypeOf(store.load).returns.resolves.toEqualTypeOf<ResultOf<"clips">>();
    const refused = (at: VideoClips) => [
      // @ts-expect-error kept is true or false
      at.edit({ startS: 10, endS: 20 }, { kept: "yes" }),
      // @ts-expect-error no edit is called tittle
      at.edit({ startS: 10, endS: 20 }, { tittle: 3 }),
      // @ts-expect-error the start is a number of seconds
      at.edit({ startS: 10, endS: 20 }, { startS: "12" }),
    ];
    expect(typeof refused).toBe("function");

    const view = await store.load();
    const clip = view!.clips[0];
    // @ts-expect-error the view names a clip's kind `kind`, never `type`
    expect(clip.type).toBeUndefined();
    // @ts-expect-error nor does it hold keys the file keeps for the engine
    expect(view!.translations).toBeUndefined();
    expectTypeOf(clip.kept).toEqualTypeOf<boolean>();
    expectTypeOf(clip.post).toEqualTypeOf<{ to: string[]; text: Record<string, string>; when: string | null; posted: Record<string, string>; skip: boolean; coverS: number | null } | null>();
  });
});

describe("Ctrl+Z in a video's clips", () => {
  it("takes back the newest change asked, waiting for its answer: keep One, keep Two, Ctrl+Z before Two's keep answers", async () => {
    clips = [clipWith({ startS: 0, endS: 10 }), clipWith({ startS: 20, endS: 30 })];
    await store.load();
    holding = true;
    const one = store.edit({ startS: 0, endS: 10 }, { kept: true });
    const two = store.edit({ startS: 20, endS: 30 }, { kept: true });
    const undone = store.undoNewest();
    holding = false;
    await release();
    await Promise.all([one, two, undone]);
    expect(clips.map((c) => c.kept)).toEqual([true, false]);
    expect(edits().map((e) => [e.startS, (e.edit as { kept?: boolean }).kept])).toEqual([[0, true], [20, true], [20, false]]);
  });

  it("passes over a change that failed, and a change that can't be taken back leaves no place", async () => {
    await store.load();
    await store.edit({ startS: 10, endS: 20 }, { kept: true });
    await store.edit({ startS: 10, endS: 20 }, { title: "Named" });
    fake.fail("edit_clip", "No.");
    await store.edit({ startS: 30, endS: 40 }, { kept: false }).catch(() => undefined);
    expect(store.undo.get().entries.map((e) => e.label)).toEqual(["keep"]);
  });
});

describe("a change that fails", () => {
  it("is kept to be said until read, so one that fails after the user left the video is said on return", async () => {
    await store.load();
    fake.fail("edit_clip", "Tovu couldn't save that change.");
    await store.edit({ startS: 10, endS: 20 }, { kept: true }).catch(() => undefined);
    // The Keep screen, opened again, reads it from the store.
    expect(stores.of("h").get().failures).toEqual(["Tovu couldn't save that change."]);
    store.dismissFailure(0);
    expect(store.get().failures).toEqual([]);
  });
});

describe("an AI suggestion on a clip", () => {
  /** As the native side: the AI answers when released, then the clip is found by its bounds and written. */
  let answerAi: (() => void)[];
  beforeEach(() => {
    answerAi = [];
    fake.answer("suggest_hooks", async (args: Record<string, unknown>) => {
      await new Promise<void>((go) => answerAi.push(go));
      const clip = clips.find((c) => sameClip(c, args as { startS: number; endS: number }));
      if (!clip) throw "That clip isn't in the list any more. Find clips again, or reopen this video.";
      clip.otherTitles = ["A line"];
      return view();
    });
  });
  const suggest = (target: { startS: number; endS: number }) => store.suggest(target, (at) => clipCommands.suggestHooks("h", ["/v.mp4"], at.startS, at.endS));
  const until = async (done: () => boolean) => {
    for (let i = 0; i < 50 && !done(); i++) await new Promise((r) => setTimeout(r, 0));
  };

  it("holds a trim of its clip until it answers, then the trim goes out on the clip as stored: both are kept", async () => {
    await store.load();
    const lines = suggest({ startS: 30, endS: 40 });
    await until(() => answerAi.length > 0);
    const trim = store.edit({ startS: 30, endS: 40 }, (now) => ({ startS: now.startS - 5, endS: now.endS }));
    await until(() => false);
    expect(edits()).toEqual([]);
    answerAi.shift()!();
    await Promise.all([lines, trim]);
    expect(clips[1]).toMatchObject({ startS: 25, endS: 40, otherTitles: ["A line"] });
    expect(store.find({ startS: 30, endS: 40 })).toMatchObject({ startS: 25, endS: 40, otherTitles: ["A line"] });
  });

  it("holds nothing else: a keep of another clip goes out at once", async () => {
    await store.load();
    const lines = suggest({ startS: 30, endS: 40 });
    await until(() => answerAi.length > 0);
    await store.edit({ startS: 10, endS: 20 }, { kept: true });
    expect(edits()).toEqual([{ fileHash: "h", startS: 10, endS: 20, edit: { kept: true } }]);
    answerAi.shift()!();
    await lines;
    expect(clips.map((c) => c.kept)).toEqual([true, true]);
  });
});

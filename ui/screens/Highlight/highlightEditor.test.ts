import { describe, expect, it } from "vitest";
import { canShorten, clickStretch, dragStretch, emptyView, inHighlight, lengthLine, makeButton, nudgedEnd, onlyMineOffered, playerMove, readResults, recutError, remake, sceneBar, sceneTitle, scenesOf, setAside, stillsHeading, type Scene } from "./highlightEditor";
import { brandSignature, lookChanged, lookSummary, soundSummary, startingLook, withPictureCaptions, LOOK_DEFAULTS } from "./highlightLook";
import { runEdit, type CutCommands } from "./highlightEdits";
import { resultsWith } from "../../test/views";
import { UndoStack } from "../../stores/undo";

const scene = (id: number, startS: number, endS: number, more: Partial<Scene> = {}): Scene => ({
  key: String(id), id, startS, endS, title: "", kept: true, mine: false, trimmed: false, ...more,
});

/** Cut commands over an in-memory cut, writing down every call. */
function fakeCut() {
  const calls: string[] = [];
  let next = 100;
  const c: CutCommands = {
    addToCut: async (runId, s, e) => (calls.push(`add ${runId} ${s}-${e}`), next++),
    removeFromCut: async (id) => calls.push(`remove ${id}`),
    restoreToCut: async (id) => calls.push(`restore ${id}`),
    replaceInCut: async (id) => (calls.push(`replace ${id}`), 50),
    trimInCut: async (id, s, e) => calls.push(`trim ${id} ${s}-${e}`),
    unmarkInCut: async (id) => calls.push(`unmark ${id}`),
  };
  return { c, calls };
}

describe("results and scenes", () => {
  it("reads the run's moments and stills, the stills in time order", () => {
    const r = readResults(resultsWith({
      runId: 7,
      cutClips: [{ id: 1, startS: 4, endS: 9, kept: null, marked: false }, { id: 2, startS: 1, endS: 3, kept: false, marked: true }],
      stills: [{ id: 5, time: 20, path: "/a.jpg", kept: false, added: true }, { id: 6, time: 2 }],
      needsRecut: true,
    }));
    expect(r.runId).toBe(7);
    expect(r.cutClips.map((c) => c.id)).toEqual([1, 2]);
    expect(r.stills.map((s) => [s.id, s.timeS])).toEqual([[6, 2], [5, 20]]);
    expect(readResults(resultsWith({ cutPath: "" }))).toMatchObject({ runId: null, cutPath: null, cutClips: [], stills: [], needsRecut: false });
  });

  it.each([
    [{ marked: true }, null, "Your moment at 1:05"],
    [{ marked: false }, "so this is it", "so this is it"],
    [{ marked: false }, "one two three four five six seven eight nine ten", "one two three four five six seven eight nine…"],
    [{ marked: false }, "too short", "The moment at 1:05"],
    [{ marked: false }, null, "The moment at 1:05"],
  ])("titles a scene %o said %s", (more, said, title) => {
    expect(sceneTitle({ id: 3, startS: 65, ...more }, [{ id: 3, transcript: said }])).toBe(title);
  });

  it("puts kept scenes in the highlight and sets aside the engine's others, in time order", () => {
    const r = readResults(resultsWith({
      runId: 1,
      cutClips: [
        { id: 1, startS: 30, endS: 35, kept: null },
        { id: 2, startS: 10, endS: 15, kept: true },
        { id: 3, startS: 20, endS: 25, kept: false },
        { id: 4, startS: 5, endS: 8, kept: false, marked: true },
      ],
    }));
    const scenes = scenesOf(r, []);
    expect(inHighlight(scenes).map((s) => s.id)).toEqual([2, 1]);
    expect(setAside(scenes).map((s) => s.id)).toEqual([3]);
    expect(onlyMineOffered(inHighlight(scenes))).toBe(false);
    expect(onlyMineOffered([scene(1, 0, 2, { mine: true }), scene(2, 3, 5)])).toBe(true);
  });
});

describe("trims and adds", () => {
  it("lengthens and shortens within the video and never below a second", () => {
    expect(nudgedEnd(scene(1, 10, 11.6), -1, 60)).toBe(11);
    expect(nudgedEnd(scene(1, 10, 20), 1, 20.5)).toBe(20.5);
    expect(nudgedEnd(scene(1, 10, 20), 1, 20)).toBeNull();
    expect(nudgedEnd(scene(1, 10, 20), 1, 0)).toBe(21);
    expect(canShorten(scene(1, 10, 11.6))).toBe(true);
    expect(canShorten(scene(1, 10, 11.5))).toBe(false);
  });

  it("adds five seconds around a click and the dragged stretch, inside the video", () => {
    expect(clickStretch(1, 60)).toEqual({ startS: 0, endS: 3.5 });
    expect(clickStretch(59, 60)).toEqual({ startS: 56.5, endS: 60 });
    expect(dragStretch(50, 40, 45)).toEqual({ startS: 40, endS: 45 });
  });
});

describe("edits and their undo", () => {
  it("removing a scene the user added is undone by adding its stretch again", async () => {
    const { c, calls } = fakeCut();
    const done = await runEdit({ kind: "remove", scene: scene(4, 5, 8, { mine: true }), runId: 9 }, c, new UndoStack());
    expect(done.undo?.label).toBe("remove mark");
    await done.undo!.run();
    expect(calls).toEqual(["unmark 4", "add 9 5-8"]);
    // Without the run id there is nothing to add it back to.
    expect((await runEdit({ kind: "remove", scene: scene(4, 5, 8, { mine: true }), runId: null }, c, new UndoStack())).undo).toBeNull();
  });

  it("replace is undone by removing the replacement and restoring the replaced scene", async () => {
    const { c, calls } = fakeCut();
    const done = await runEdit({ kind: "replace", scene: scene(3, 20, 25) }, c, new UndoStack());
    expect(done.select).toBe("50");
    await done.undo!.run();
    expect(calls).toEqual(["replace 3", "remove 50", "restore 3"]);
  });

  it.each([
    [{ kind: "remove", scene: scene(1, 0, 5), runId: 9 }, "drop", ["remove 1", "restore 1"]],
    [{ kind: "restore", scene: scene(1, 0, 5) }, "bring back", ["restore 1", "remove 1"]],
    [{ kind: "trim", scene: scene(1, 0, 5), startS: 0, endS: 6 }, "trim", ["trim 1 0-6", "trim 1 0-5"]],
    [{ kind: "add", runId: 9, startS: 2, endS: 7 }, "mark", ["add 9 2-7", "unmark 100"]],
    [{ kind: "onlyMine", scenes: [scene(1, 0, 5), scene(2, 6, 8, { mine: true }), scene(3, 9, 12)] }, "only mine", ["remove 1", "remove 3", "restore 1", "restore 3"]],
  ] as const)("%o records %s", async (edit, label, expected) => {
    const { c, calls } = fakeCut();
    const done = await runEdit(edit as never, c, new UndoStack());
    expect(done.undo?.label).toBe(label);
    await done.undo!.run();
    expect(calls).toEqual(expected);
  });

  // The removal of the user's own moment is taken back first and adds it again under a new
  // id: the older undo reaches it there.
  it.each([
    ["added", { kind: "add", runId: 9, startS: 5, endS: 8 }, 100, ["unmark 100", "add 9 5-8", "unmark 101"]],
    ["trimmed", { kind: "trim", scene: scene(7, 5, 7, { mine: true }), startS: 5, endS: 8 }, 7, ["unmark 7", "add 9 5-8", "trim 100 5-7"]],
  ] as const)("the undo of a moment %s, then removed, follows it to the id it was added again under", async (_what, first, id, expected) => {
    const { c, calls } = fakeCut();
    const ids = new UndoStack();
    const edit = await runEdit(first as never, c, ids);
    const removal = await runEdit({ kind: "remove", scene: scene(id, 5, 8, { mine: true }), runId: 9 }, c, ids);
    await removal.undo!.run();
    await edit.undo!.run();
    expect(calls.slice(-3)).toEqual(expected);
  });

  it("a failed edit records nothing", async () => {
    const { c } = fakeCut();
    c.removeFromCut = async () => {
      throw new Error("That moment is gone.");
    };
    await expect(runEdit({ kind: "remove", scene: scene(1, 0, 5), runId: 1 }, c, new UndoStack())).rejects.toThrow("That moment is gone.");
  });
});

describe("the look", () => {
  it("starts from the defaults, the answers' shape and their stored look", () => {
    expect(startingLook(null)).toEqual(LOOK_DEFAULTS);
    expect(startingLook({ cutShape: "9:16", cutLook: { captions: "pop", logo: true, frame: "follow" } })).toEqual({ ...LOOK_DEFAULTS, shape: "9:16", captions: "pop", logo: true, frame: "follow" });
    expect(withPictureCaptions(LOOK_DEFAULTS, true, "karaoke").captions).toBe("karaoke");
    expect(withPictureCaptions(LOOK_DEFAULTS, true, "none").captions).toBe("bold");
    expect(withPictureCaptions(LOOK_DEFAULTS, false, "pop").captions).toBe("none");
  });

  it("counts as changed when it differs from the made look or the brand under it changed", () => {
    const made = { ...LOOK_DEFAULTS, logo: true };
    const kit = brandSignature({ logo: "/a.png" });
    expect(lookChanged(made, made, kit, kit)).toBe(false);
    expect(lookChanged({ ...made, shape: "1:1" }, made, kit, kit)).toBe(true);
    // Another logo in the brand kit: the made highlight is out of date.
    expect(lookChanged(made, made, kit, brandSignature({ logo: "/b.png" }))).toBe(true);
    // A look that adds nothing does not depend on the brand.
    expect(lookChanged(LOOK_DEFAULTS, LOOK_DEFAULTS, kit, brandSignature({ logo: "/b.png" }))).toBe(false);
    expect(lookChanged(made, made, null, kit)).toBe(false);
  });

  it("summarises what the look adds", () => {
    expect(lookSummary(LOOK_DEFAULTS, false)).toBe("Nothing added yet");
    expect(soundSummary({ track: "t2" }, [{ id: "t2", title: "Sunrise" }])).toBe("Sunrise");
    expect(soundSummary({ track: "gone" }, [])).toBe("Original");
    expect(lookSummary({ ...LOOK_DEFAULTS, captions: "bold", endCard: true, music: { track: "a" } }, true)).toBe("captions, end card, music · not made yet");
  });
});

describe("length and making", () => {
  it.each([
    [60.4, 60, "1:00 of 1:00", false],
    [60.6, 60, "1:01 of 1:00, 1s over", true],
    [45, null, "0:45", false],
  ])("a %ss highlight asked %ss reads %s", (total, asked, text, over) => {
    expect(lengthLine(total, asked)).toEqual({ text, over });
  });

  it("offers making when something changed, else the way to Made", () => {
    const base = { needsRecut: false, changed: false, neverWritten: false, making: false, busy: false, scenes: 3, totalS: 75 };
    expect(makeButton(base)).toMatchObject({ label: "See Made →", sub: "1:15 highlight", goes: "made" });
    expect(makeButton({ ...base, changed: true })).toMatchObject({ label: "Make the highlight", sub: "1:15 · 3 scenes", disabled: false });
    expect(makeButton({ ...base, needsRecut: true, scenes: 1 }).sub).toBe("1:15 · 1 scene");
    expect(makeButton({ ...base, needsRecut: true, busy: true })).toMatchObject({ disabled: true, title: "Tovu is busy. Try again when it finishes." });
    expect(makeButton({ ...base, changed: true, making: true })).toMatchObject({ label: "Making the highlight…", disabled: true });
    // Mid-remake it says so, though nothing is left to make (a made look already stored).
    expect(makeButton({ ...base, making: true })).toMatchObject({ label: "Making the highlight…", goes: "make", disabled: true });
    expect(makeButton({ ...base, scenes: 0, totalS: 0 })).toMatchObject({ label: "No scenes yet", sub: "Add a scene first", disabled: true });
  });

  it("never shows a cancelled or yielded remake as an error", () => {
    expect(recutError({ ok: true, code: 0, detail: null })).toBeNull();
    expect(recutError({ ok: false, code: null, detail: "cancelled" })).toBeNull();
    expect(recutError({ ok: false, code: null, detail: "yielded" })).toBeNull();
    expect(recutError({ ok: false, code: 1, detail: "The logo file is missing." })).toBe("The logo file is missing.");
    expect(recutError({ ok: false, code: 1, detail: null })).toBe("The highlight could not be made. Try again.");
    expect(recutError(null)).toBe("The highlight could not be made. Try again.");
  });

  it("a remake is made only when the engine says ok; a refusal shows its sentence", async () => {
    expect(await remake(async () => ({ ok: true, code: 0, detail: null }))).toEqual({ made: true, error: null });
    expect(await remake(async () => ({ ok: false, code: null, detail: "yielded" }))).toEqual({ made: false, error: null });
    expect(await remake(async () => Promise.reject(new Error("Tovu is already working on something.")))).toEqual({
      made: false, error: "Tovu is already working on something.",
    });
  });
});

describe("the scene player", () => {
  const kept = [scene(1, 10, 20), scene(2, 30, 40)];
  it("moves on at a scene's end, wraps after the last and jumps to the start from before it", () => {
    expect(playerMove(20, kept[0], kept)).toEqual({ kind: "next", key: "2" });
    expect(playerMove(40.1, kept[1], kept)).toEqual({ kind: "wrap", key: "1" });
    expect(playerMove(9.5, kept[0], kept)).toEqual({ kind: "seek", to: 10 });
    expect(playerMove(9.8, kept[0], kept)).toEqual({ kind: "stay" });
    expect(sceneBar(35, kept[1], kept)).toEqual([1, 0.5]);
  });
});

describe("stills and the empty faces", () => {
  it("counts the stills kept", () => {
    const r = readResults(resultsWith({ stills: [{ id: 1, time: 1, kept: null }, { id: 2, time: 2, kept: false }, { id: 3, time: 3, kept: true }] }));
    expect(stillsHeading(r.stills)).toBe("2 of 3 stills kept");
  });

  it("says what happens before a run, after a failed one and while one runs", () => {
    expect(emptyView({ mode: "cut", running: true, error: null, clips: true }).title).toBe("Tovu is making it now.");
    expect(emptyView({ mode: "stills", running: false, error: "No sound.", clips: false })).toMatchObject({
      title: "It didn't finish.", line: "No sound. Go back to Set up to try again.", button: "Go to Set up",
    });
    expect(emptyView({ mode: "stills", running: false, error: null, clips: true })).toMatchObject({ heading: "Stills", title: "The stills come with the highlight.", button: "Back to the clips" });
  });
});

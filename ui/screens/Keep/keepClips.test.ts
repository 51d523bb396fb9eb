// @vitest-environment jsdom
import { describe, expect, it } from "vitest";
import { chooserNote, clipTitle, decide, heading, metaLine, nextUndecided, PreviewAttempts, saveState, timelineNote, type SaveJobLike } from "./keepClips";
import { displayName, type FoundClip } from "../../stores/foundClips";
import { isUndoPress } from "../../core/shortcuts";
import { chosenByWith, clipWith, type Some } from "../../test/views";

const clip = (startS: number, more: Some<FoundClip> = {}): FoundClip => clipWith({ startS, endS: startS + 20, ...more });

describe("what a clip is called and where it stands", () => {
  it("names a clip by its title, its first nine words, or its time", () => {
    expect(displayName(clip(0, { title: "Lake" }))).toBe("Lake");
    expect(displayName(clip(0, { said: "one two three four five six seven eight nine ten" }))).toBe("one two three four five six seven eight nine…");
    expect(displayName(clip(0, { said: "just this" }))).toBe("just this");
    expect(displayName(clip(75))).toBe("A moment at 1:15");
    expect(clipTitle(clip(75, { mine: true }))).toBe("Your mark at 1:15");
  });

  it("reads the save state, the running job first", () => {
    const job: SaveJobLike = { kind: "save", fileHash: "h", running: true, ranks: [1, 2, 3], savingStartS: 10, savedStartS: [20], };
    expect(saveState(clip(10), 1, job, "h")).toBe("saving");
    expect(saveState(clip(20), 2, job, "h")).toBe("saved");
    expect(saveState(clip(30), 3, job, "h")).toBe("waiting");
    expect(saveState(clip(30), 3, { ...job, fileHash: "other" }, "h")).toBe("unsaved");
    expect(saveState(clip(30), 3, { ...job, ranks: [3], savingStartS: null }, "h")).toBe("saving");
    const made = { path: "/o/a.mp4", at: "2026-01-01T10:00:00+00:00" };
    expect(saveState(clip(30, { saved: made, editedAt: "2026-01-01T11:00:00+00:00" }), 4, null, "h")).toBe("changed");
    expect(saveState(clip(30, { saved: made, editedAt: "2026-01-01T09:00:00+00:00" }), 4, null, "h")).toBe("saved");
  });

  it("writes the meta line with only the parts that apply", () => {
    expect(metaLine(2, 5, clip(0, { new: true, mine: true }), "waiting")).toBe("Clip 2 of 5 · 20s · New · Marked by you · Waiting to be made");
    expect(metaLine(1, 1, clipWith({ startS: 0, endS: 75 }), "unsaved")).toBe("Clip 1 of 1 · 1m 15s");
  });

  it("counts the decisions in the heading and the timeline note", () => {
    expect(heading(["kept", null, "dropped"])).toBe("1 kept, 1 to decide");
    expect(heading(["kept", "dropped"])).toBe("1 kept, all decided");
    expect(timelineNote(["kept", null, "dropped", null])).toBe("1 kept · 1 dropped · 2 to decide");
  });
});

describe("deciding", () => {
  it.each([
    ["keep an undecided clip", "keep", clip(1), [], { kept: true, dropped: null, undone: false }],
    ["keep a kept clip un-keeps it and stays", "keep", clip(1, { kept: true }), [], { kept: false, dropped: null, undone: true }],
    ["keep a dropped clip clears the drop", "keep", clip(1), ["1"], { kept: true, dropped: false, undone: false }],
    ["drop a kept clip un-keeps and drops it", "drop", clip(1, { kept: true }), [], { kept: false, dropped: true, undone: false }],
    ["drop again clears the mark and stays", "drop", clip(1), ["1"], { kept: null, dropped: false, undone: true }],
  ] as const)("%s", (_name, action, c, dropped, expected) => {
    expect(decide(action, c, dropped)).toEqual(expected);
  });

  it("moves on to the next undecided clip in the order", () => {
    expect(nextUndecided([0, 1, 2, 3], 0, [null, "kept", null, null])).toBe(2);
    expect(nextUndecided([3, 2, 1, 0], 1, [null, "kept", "kept", null])).toBe(3);
    expect(nextUndecided([0, 1], 1, [null, null])).toBeNull();
  });
});

describe("chooser note", () => {
  it.each([
    [{ picker: "ai", from: "action" }, "Not much talking in this one · Tovu AI picked these by eye.", null],
    [{ picker: "ai" }, null, null],
    [{ picker: "local", detail: "nothing like that seen" }, "Tovu AI looked and couldn't see what you asked for · These are the liveliest moments.", null],
    [{ picker: "local", detail: "no allowance left" }, "Picked on this computer · No Tovu AI credits left.", "account"],
    [{ picker: "local" }, "", "nudge"],
    [{ picker: "local", detail: "Tovu AI pass expired" }, "Picked on this computer · AI pass not working, check it in Settings.", null],
    [{ picker: "local", detail: "timeout" }, "Picked on this computer · The AI couldn't this time.", null],
  ])("%o", (chosenBy, text, extra) => {
    const note = chooserNote(chosenByWith(chosenBy));
    if (text === null) expect(note).toBeNull();
    else expect(note).toEqual({ text, extra });
  });
});

describe("the undo press", () => {
  it("takes Ctrl+Z or Cmd+Z, never with Shift, in a field or under a modal", () => {
    const base = { key: "z", ctrlKey: true, metaKey: false, shiftKey: false, target: document.body };
    expect(isUndoPress(base, false)).toBe(true);
    expect(isUndoPress({ ...base, ctrlKey: false, metaKey: true }, false)).toBe(true);
    expect(isUndoPress({ ...base, shiftKey: true }, false)).toBe(false);
    expect(isUndoPress({ ...base, target: document.createElement("input") }, false)).toBe(false);
    expect(isUndoPress(base, true)).toBe(false);
  });
});

describe("preview attempts", () => {
  it("tries once per key, again after a yield, and stops after three failures", () => {
    const a = new PreviewAttempts();
    expect(a.begin("h")).toBe(true);
    expect(a.begin("h")).toBe(false);
    a.end("h", false, "yielded");
    for (let i = 0; i < 3; i++) {
      expect(a.begin("h")).toBe(true);
      a.end("h", false, "engine failed");
    }
    expect(a.begin("h")).toBe(false);
    expect(a.begin("h:poster")).toBe(true);
  });
});

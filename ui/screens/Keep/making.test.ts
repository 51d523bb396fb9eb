// @vitest-environment jsdom
import { beforeEach, describe, expect, it } from "vitest";
import { cutsOf, pipelineArgs, type ProjectAnswers } from "../../stores/projectAnswers";
import type { FoundClip } from "../../stores/foundClips";
import { clipWith, type Some } from "../../test/views";
import {
  aheadList, attemptOf, dialogButton, dialogLine, dialogTitle, firstHighlightKey, firstHighlightMoments, firstHighlightStarted, footerButton,
  dialogInputs, highlightsOf, keptMoments, MakeAheadSchedule, markFirstHighlight, type AttemptResult, type DialogInputs, type FooterInputs, type Timers,
} from "./making";

beforeEach(() => localStorage.clear());

const clip = (startS: number, more: Some<FoundClip> = {}): FoundClip => clipWith({ startS, endS: startS + 20, ...more });
const made = { path: "/o/x.mp4", at: "2026-01-01T10:00:00+00:00" };

const answers = (more: Partial<ProjectAnswers> = {}): ProjectAnswers => ({
  kind: "vlog", make: "both", madeChosen: true, focus: "", describe: "", count: 10, shape: "9:16", length: "60s", captions: "bold",
  cutLength: "60s", cutShape: "16:9", joins: "cut", pace: "", stills: 12, name: "", extraCuts: [], ...more,
});

describe("what is made", () => {
  it("gives the kept clips' moments by hook or middle", () => {
    expect(keptMoments([clip(0, { kept: true, hookS: 3.456 }), clip(10), clip(30, { kept: true })])).toBe("3.46,40.00");
  });

  it("makes ahead kept unmade clips first, then any clip neither kept nor made, dropped ones too, six at most", () => {
    const clips = [
      clip(0, { kept: false }), clip(10, { kept: true }), clip(20), clip(30, { kept: true }), clip(40, { kept: true, saved: made }), clip(50),
      clip(60, { kept: true }), clip(70), clip(80, { kept: true }), clip(90), clip(100),
    ];
    expect(aheadList(clips)).toEqual([2, 4, 7, 9, 1, 3]);
    expect(aheadList([clip(0, { saved: made }), clip(10, { kept: false }), clip(20, { kept: true, saved: made })])).toEqual([2]);
  });

  it("names the highlights and their notes", () => {
    const extra = { id: "x1", name: "  ", cutLength: "30s", cutShape: "source", joins: "cut" };
    expect(highlightsOf(answers({ name: " Trip ", extraCuts: [extra] }))).toEqual([
      { id: "cut", name: "Trip", note: "1m · wide 16:9", shape: "wide 16:9" },
      { id: "x1", name: "Another highlight", note: "30s · as shot", shape: "as shot" },
    ]);
    expect(highlightsOf(answers({ make: "clips" }))).toEqual([]);
  });
});

describe("the footer's make button", () => {
  const base = (more: Partial<FooterInputs>): FooterInputs => ({
    clips: [], saving: false, canWork: true, highlights: [], pending: false, stills: 0, makingHighlight: false, madeOffered: true, ...more,
  });

  it("offers Made when everything kept is made", () => {
    expect(footerButton(base({ clips: [clip(0, { kept: true, saved: made })] }))).toMatchObject({ label: "See Made →", sub: "1 made", goes: "made" });
    expect(footerButton(base({ clips: [clip(0, { kept: true, saved: made })], madeOffered: false }))).toBeNull();
  });

  it("counts the kept clips to make, with the pending highlight", () => {
    const clips = [clip(0, { kept: true }), clip(30, { kept: true, endS: 75 }), clip(100)];
    const highlights = [{ id: "cut", name: "Highlight", note: "" }];
    expect(footerButton(base({ clips, highlights, pending: true, stills: 12 }))).toMatchObject({
      label: "Make 2 clips", sub: "1:05 + highlight + 12 stills", disabled: false,
    });
    const changed = clip(0, { kept: true, saved: made, editedAt: "2026-02-01T00:00:00+00:00" });
    expect(footerButton(base({ clips: [changed] }))?.label).toBe("Make 1 clip again");
    expect(footerButton(base({ clips: [clip(0)], highlights, pending: true }))).toMatchObject({ label: "Make highlight", sub: "Keep a clip first" });
    expect(footerButton(base({ clips: [clip(0)] }))).toMatchObject({ label: "Nothing kept yet", disabled: true });
    expect(footerButton(base({ clips, saving: true, canWork: false }))).toMatchObject({ label: "Making…", title: "Tovu is busy", disabled: true });
    expect(footerButton(base({ clips, makingHighlight: true }))).toMatchObject({ sub: "after the highlight" });
  });
});

describe("the make dialog", () => {
  const d = (more: Partial<DialogInputs>): DialogInputs => ({
    clips: [{ rank: 1, name: "A", broll: 1 }, { rank: 2, name: "B", broll: 2 }], kept: 2, again: false, highlights: [], stills: null,
    folder: null, brollOn: false, language: "", aiOn: false, ...more,
  });

  it("notes each highlight with the length its run is asked for and its shape, not the kept clips' own", () => {
    const highlights = highlightsOf(answers({ cutLength: "60s", cutShape: "source" }));
    const clips = [clip(0, { kept: true, endS: 7.5 }), clip(30, { kept: true, endS: 37.5 }), clip(60), clip(90, { kept: true, endS: 97.5 })];
    const shown = dialogInputs({ ranks: [3], again: false }, clips, { highlights, stills: 12, pending: true, brollOn: false, language: "", aiOn: false });
    expect(shown.highlights.map((h) => [h.name, h.note])).toEqual([["Highlight", "1m · as shot"]]);
    expect(pipelineArgs({ fileHash: "h", paths: ["/v/a.mp4"], answers: answers({ cutLength: "60s", cutShape: "source" }), ai: false, cut: cutsOf(answers({ cutLength: "60s" }))[0], index: 0, videoName: "a" }).duration).toBe("60s");
    expect(dialogInputs({ ranks: [3], again: true }, clips, { highlights, stills: 12, pending: true, brollOn: false, language: "", aiOn: false }).highlights).toEqual([]);
  });

  it("titles, lines and labels what is chosen", () => {
    const highlights = [{ id: "cut", name: "Highlight", note: "" }, { id: "x", name: "Trip", note: "" }];
    const inputs = d({ highlights, stills: { count: 12, on: true }, brollOn: true, language: "de", aiOn: true, folder: "lake day" });
    expect(dialogTitle(inputs)).toBe("Choose what to make");
    expect(dialogTitle(d({ kept: 1 }))).toBe("Make from 1 moment");
    expect(dialogTitle(d({ again: true }))).toBe("Make this clip again");
    const all = { clips: true, cuts: ["cut", "x"], stills: true };
    expect(dialogButton(inputs, all).label).toBe("Make 2 clips, the highlight, the trip and 12 stills");
    expect(dialogLine(inputs, all)).toBe("Saved in “lake day” · Fetches 3 B-roll shots and the AI translates the captions");
    expect(dialogLine(d({}), { clips: true, cuts: [], stills: false })).toBe("Saved in a folder of its own");
    expect(dialogButton(d({}), { clips: false, cuts: [], stills: false })).toEqual({ label: "Make", disabled: true });
    expect(dialogLine(d({}), { clips: false, cuts: [], stills: false })).toBeNull();
  });
});

class FakeTimers implements Timers {
  now = 0;
  private queue: { at: number; run: () => void; id: number }[] = [];
  private next = 1;
  set = (run: () => void, ms: number) => {
    const id = this.next++;
    this.queue.push({ at: this.now + ms, run, id });
    return id;
  };
  clear = (id: unknown) => {
    this.queue = this.queue.filter((t) => t.id !== id);
  };
  async advance(ms: number) {
    const until = this.now + ms;
    for (;;) {
      this.queue.sort((a, b) => a.at - b.at);
      const due = this.queue[0];
      if (!due || due.at > until) break;
      this.queue.shift();
      this.now = due.at;
      due.run();
      for (let i = 0; i < 5; i++) await Promise.resolve();
    }
    this.now = until;
  }
}

describe("making ahead", () => {
  const schedule = (results: AttemptResult[]) => {
    const timers = new FakeTimers();
    const at: number[] = [];
    const s = new MakeAheadSchedule(async () => {
      at.push(timers.now);
      return results.shift() ?? "failed";
    }, timers);
    return { s, timers, at };
  };

  it("tries 4 s after the last change, then 45 s (plus 4 s) after a failure, three new attempts per key", async () => {
    const { s, timers, at } = schedule([]);
    s.arm("a");
    await timers.advance(2000);
    s.arm("a");
    await timers.advance(300000);
    expect(at).toEqual([6000, 55000, 104000, 153000]);
    // The same key armed again (a dialog opened and closed) tries nothing more; a new key starts again.
    s.arm("a");
    await timers.advance(300000);
    expect(at.length).toBe(4);
    s.arm("b");
    await timers.advance(300000);
    expect(at.length).toBe(8);
  });

  it("stops once an attempt goes through, and a change cancels what is pending", async () => {
    const { s, timers, at } = schedule(["failed", "failed", "failed", "ok"]);
    s.arm("a");
    await timers.advance(400000);
    expect(at.length).toBe(4);
    s.arm(null);
    s.arm("c");
    s.arm(null);
    await timers.advance(100000);
    expect(at.length).toBe(4);
  });

  it.each([
    [{ ok: true }, "ok"],
    [{ ok: false, detail: "yielded" }, "failed"],
    [{ ok: false, detail: "cancelled" }, "failed"],
    [{}, "failed"],
    [null, "failed"],
  ])("reads the outcome %j as an attempt that is %s", (outcome, result) => {
    expect(attemptOf(outcome)).toBe(result);
  });
});

describe("the first highlight", () => {
  it("starts once per set-up, also across restarts", () => {
    const key = firstHighlightKey("h", answers({ startedAt: "2026-01-01T00:00:00Z" }));
    expect(firstHighlightStarted(key)).toBe(false);
    markFirstHighlight(key);
    expect(localStorage.getItem(`tovu-one-first-cut:${key}`)).toBe("1");
    expect(firstHighlightStarted(firstHighlightKey("h", answers({ startedAt: "2026-01-02T00:00:00Z" })))).toBe(false);
    expect(firstHighlightKey("h", answers())).toBe("h:0");
  });

  it("aims at the best clips not marked by the user when the AI picked them", () => {
    const clips = [clip(0, { score: 0.5 }), clip(30, { score: 0.9, mine: true }), clip(60, { score: 0.8, hookS: 61 }), clip(90, { score: 0.7 })];
    const view = { clips, chosenBy: { picker: "ai" } };
    expect(firstHighlightMoments(view, answers({ cutLength: "30s" }))).toBe("61.00,100.00,10.00");
    expect(firstHighlightMoments(view, answers({ kind: "sport" }))).toBeNull();
    expect(firstHighlightMoments({ clips }, answers())).toBeNull();
  });
});

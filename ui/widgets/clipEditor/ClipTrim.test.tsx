// @vitest-environment jsdom
import { act } from "react";
import { describe, expect, it, vi } from "vitest";
import { sharedPlayhead } from "../../core/layout";
import { STYLE_DEFAULTS } from "../../stores/clipStyle";
import { mountEachTest, page, press, render } from "../../test/widget";
import { ClipTrim } from "./ClipTrim";
import { clipWith } from "../../test/views";
import type { ClipChange } from "./editorProps";

mountEachTest();

const clip = clipWith({
  startS: 100,
  endS: 130,
  found: { startS: 100, endS: 130, title: null },
  title: null,
  words: [
    [100, 100.5, "Hello."],
    [103, 103.5, "Then"],
    [110, 110.4, "more."],
    [116, 116.5, "Last"],
  ],
  music: { track: "t", parts: ["opening"] },
});

const trim = (live: boolean, onEdit: (change: ClipChange) => Promise<void> = vi.fn(async () => undefined), style = STYLE_DEFAULTS) => (
  <ClipTrim clip={clip} lo={95} hi={150} cuts={[]} style={style} aspect={9 / 16} media={null} editable live={live} onEdit={onEdit} />
);

/** The trim track laid out 550 px wide over the reach, 95 s to 150 s: ten pixels a second. */
function laidTrack() {
  const track = page().querySelector('[data-widget="trim-timeline"]') as HTMLElement;
  track.getBoundingClientRect = () => ({ left: 0, width: 550, top: 0, height: 80, right: 550, bottom: 80, x: 0, y: 0, toJSON: () => ({}) });
  return track;
}

describe("the clip editor's trim area", () => {
  it("shows the carousel's playhead in the side panel and plays a press through it", async () => {
    const played: number[] = [];
    const off = sharedPlayhead.registerPlayFrom((t) => played.push(t));
    await render(trim(true));
    expect(page().querySelector('[data-testid="playhead"]')).toBeNull();
    act(() => sharedPlayhead.set(120));
    expect((page().querySelector('[data-testid="playhead"]') as HTMLElement).style.left).toBe(`${((120 - 95) / 55) * 100}%`);
    const track = laidTrack();
    act(() => track.dispatchEvent(new MouseEvent("click", { bubbles: true, clientX: 275 })));
    expect(played).toEqual([122.5]);
    off();
    act(() => sharedPlayhead.set(null));
  });

  it("shows the new start, or just before the new end, in the carousel while an end is dragged in the side panel", async () => {
    const asked: [number, boolean | undefined][] = [];
    const off = sharedPlayhead.registerPlayFrom((t, hold) => asked.push([t, hold]));
    await render(trim(true));
    const track = laidTrack();
    const drag = (name: string, x: number) => {
      const handle = page().querySelector(`[aria-label="${name}"]`) as HTMLElement;
      act(() => handle.dispatchEvent(new MouseEvent("pointerdown", { bubbles: true, clientX: x })));
      act(() => track.dispatchEvent(new MouseEvent("pointermove", { bubbles: true, clientX: x })));
      act(() => track.dispatchEvent(new MouseEvent("pointerup", { bubbles: true, clientX: x })));
    };
    drag("Where the clip starts", 20); // 97 s, before the clip's present start
    drag("Where the clip ends", 500); // 145 s
    expect(asked).toEqual([
      [97, true],
      [144.5, true],
    ]);
    off();
  });

  it("takes a handle let go over the track for no press on it, and the next press on the track for one", async () => {
    const asked: [number, boolean | undefined][] = [];
    const off = sharedPlayhead.registerPlayFrom((t, hold) => asked.push([t, hold]));
    await render(trim(true));
    const track = laidTrack();
    const on = (target: Element, type: string, x: number) => act(() => void target.dispatchEvent(new MouseEvent(type, { bubbles: true, clientX: x })));
    // The browser fires a click on the track after the captured pointer is let go over it.
    on(page().querySelector('[aria-label="Where the clip ends"]')!, "pointerdown", 350);
    on(track, "pointermove", 300);
    on(track, "pointerup", 300);
    on(track, "click", 300);
    expect(asked).toEqual([[124.5, true]]);
    on(track, "pointerdown", 100);
    on(track, "pointerup", 100);
    on(track, "click", 100);
    expect(asked).toEqual([[124.5, true], [105, undefined]]);
    off();
  });

  it("marks punch-ins on new sentences, unless the picture is fitted whole", async () => {
    await render(trim(false));
    expect(Array.from(page().querySelectorAll('[data-testid="punch-in"]')).map((m) => (m as HTMLElement).title)).toEqual(["A punch-in", "A punch-in", "A punch-in"]);
    await render(trim(false, undefined, { ...STYLE_DEFAULTS, frame: "fit" }));
    expect(page().querySelectorAll('[data-testid="punch-in"]').length).toBe(0);
  });

  it("steps the ends by 5 s within the reach and shows where the music plays", async () => {
    const onEdit = vi.fn(async (_change: ClipChange) => undefined);
    await render(trim(false, onEdit));
    await press("← 5s earlier");
    await press("5s later →");
    // Each step is worked out on the clip as stored when it goes out.
    const steps = onEdit.mock.calls.map(([change]) => change as (c: typeof clip) => unknown);
    expect(steps.map((step) => step(clip))).toEqual([{ startS: 95, endS: 130 }, { startS: 100, endS: 135 }]);
    expect(steps[1]({ ...clip, startS: 95 })).toEqual({ startS: 95, endS: 135 });
    expect(steps[0]({ ...clip, startS: 95.02 })).toBeNull();
    expect(page().querySelector('[title="Where the music plays"]')?.children.length).toBe(1);
    expect(page().textContent).toContain("1:40 · 30s · 2:10");
  });
});

// @vitest-environment jsdom
import { act } from "react";
import { describe, expect, it, vi } from "vitest";
import { mountEachTest, page, render } from "../../test/widget";
import { WholeVideoTimeline, type TimelineBlock } from "./WholeVideoTimeline";

mountEachTest();

const blocksOf = (count: number, chosen: number[]): TimelineBlock[] =>
  Array.from({ length: count }, (_, i) => ({
    key: `b${i}`,
    start: i * 36,
    end: i * 36 + 6,
    decision: i % 4 === 3 ? "dropped" : "kept",
    title: `Block ${i}`,
    select: () => chosen.push(i),
  }));

describe("the whole-video timeline of a long recording", () => {
  it("selects through the blocks given last, and moves the ring with the choice", async () => {
    const first: number[] = [];
    const later: number[] = [];
    const blocks = blocksOf(300, later);
    const block = (i: number) => page().querySelector(`[aria-label="Block ${i}"]`) as HTMLButtonElement;
    const ringed = () => Array.from(page().querySelectorAll('[data-block][aria-pressed="true"]')).map((b) => b.getAttribute("aria-label"));
    await render(<WholeVideoTimeline lengthS={10800} peaks={null} blocks={blocksOf(300, first)} chosen="b0" note="" />);
    expect(ringed()).toEqual(["Block 0"]);
    await render(<WholeVideoTimeline lengthS={10800} peaks={null} blocks={blocks} chosen="b250" note="" />);
    expect(page().querySelectorAll("[data-block]")).toHaveLength(300);
    expect(ringed()).toEqual(["Block 250"]);
    // The same blocks with another chosen: the ring moves all the same.
    await render(<WholeVideoTimeline lengthS={10800} peaks={null} blocks={blocks} chosen="b7" note="" />);
    expect(ringed()).toEqual(["Block 7"]);
    act(() => block(120).click());
    expect(first).toEqual([]);
    expect(later).toEqual([120]);
  });

  it("adds a dragged stretch, reading where the bars are once for the whole drag", async () => {
    const added: [number, number][] = [];
    const looked: number[] = [];
    await render(
      <WholeVideoTimeline lengthS={10800} peaks={null} blocks={blocksOf(300, [])} chosen={null} note="" add={() => undefined} addRange={(a, b) => added.push([a, b])} scrub={(t) => looked.push(t)} />,
    );
    const area = page().querySelector('[data-widget="whole-video-timeline"] .cursor-crosshair') as HTMLElement;
    // 1080 px for three hours: ten seconds a pixel.
    const box = vi.spyOn(area, "getBoundingClientRect").mockReturnValue({ left: 0, width: 1080, top: 0, height: 64, right: 1080, bottom: 64, x: 0, y: 0, toJSON: () => ({}) });
    const pointer = (type: string, x: number) => act(() => void area.dispatchEvent(new MouseEvent(type, { bubbles: true, button: 0, clientX: x })));
    pointer("pointerdown", 100);
    for (let x = 110; x <= 400; x += 10) pointer("pointermove", x);
    pointer("pointerup", 400);
    expect(added).toEqual([[1000, 4000]]);
    expect(looked[looked.length - 1]).toBe(4000);
    expect(box).toHaveBeenCalledTimes(1);
  });
});

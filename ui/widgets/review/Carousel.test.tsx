// @vitest-environment jsdom
import { beforeEach, describe, expect, it, vi } from "vitest";
import { STYLE_DEFAULTS } from "../../stores/clipStyle";
import { mountEachTest, page, render } from "../../test/widget";
import { Carousel, type CarouselClip, type CarouselProps } from "./Carousel";

mountEachTest();
beforeEach(() => {
  // jsdom lays nothing out: the carousel is given a box to draw its tiles in.
  vi.spyOn(HTMLElement.prototype, "clientWidth", "get").mockReturnValue(1200);
  vi.spyOn(HTMLElement.prototype, "clientHeight", "get").mockReturnValue(400);
  vi.spyOn(HTMLMediaElement.prototype, "play").mockImplementation(() => Promise.resolve());
  vi.spyOn(HTMLMediaElement.prototype, "pause").mockImplementation(() => undefined);
});

const clips: CarouselClip[] = Array.from({ length: 6 }, (_, i) => ({ startS: 100 * i + 10, endS: 100 * i + 40, title: `Clip ${i + 1}` }));
const carousel = (selected: number, shown = clips, playFrom: CarouselProps["playFrom"] = null, style: CarouselProps["style"] = STYLE_DEFAULTS) => (
  <Carousel
    clips={shown}
    order={[0, 1, 2, 3, 4, 5]}
    selected={selected}
    decisions={clips.map(() => null)}
    aspect={9 / 16}
    framing="follow"
    style={style}
    mediaPath="/media/h1/proxy.mp4"
    select={() => undefined}
    playFrom={playFrom}
  />
);

describe("the clip carousel", () => {
  it("plays each clip in focus in the one video element, sought to the clip rather than loading the file again", async () => {
    await render(carousel(0));
    const video = page().querySelector('[data-testid="centre-tile"] video') as HTMLVideoElement;
    const src = video.getAttribute("src");
    expect(src).toMatch(/proxy\.mp4#t=10\.000$/);
    expect(video.currentTime).toBe(10);
    await render(carousel(1));
    await render(carousel(2));
    expect(page().querySelector('[data-testid="centre-tile"] video')).toBe(video);
    expect(video.getAttribute("src")).toBe(src);
    expect(video.currentTime).toBe(210);
    // The tiles beside it name their clips, the one in focus among none of them.
    const sides = Array.from(page().querySelectorAll("[data-widget=carousel] > button"), (b) => b.getAttribute("aria-label") ?? "");
    expect(sides.some((label) => label.includes("Clip 3"))).toBe(false);
    expect(sides.some((label) => label.includes("Clip 2"))).toBe(true);
  });

  it.each([
    ["with b-roll on", true, "B-rollcity"],
    ["not with b-roll off", false, undefined],
  ])("shows a used shot of a clip that starts later in the video while the video is at the shot, %s", async (_, broll, shown) => {
    // The clip in focus starts 10 s into the video; its shot is at 12..14 s of the video.
    const shot = [{ ...clips[0], broll: [{ atS: 12, endS: 14, what: "city", use: true }] }, ...clips.slice(1)];
    const style = { ...STYLE_DEFAULTS, broll };
    await render(carousel(0, shot, null, style));
    expect(page().querySelector('[data-overlay="broll"]')).toBeNull();
    await render(carousel(0, shot, { time: 12.5, nonce: 1 }, style));
    expect(page().querySelector('[data-overlay="broll"]')?.textContent).toBe(shown);
  });
});

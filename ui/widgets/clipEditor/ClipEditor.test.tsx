// @vitest-environment jsdom
import { act } from "react";
import { beforeEach, describe, expect, it, vi } from "vitest";
import { sharedPlayhead } from "../../core/layout";
import { STYLE_DEFAULTS } from "../../stores/clipStyle";
import { clipWith } from "../../test/views";
import { installFake } from "../../test/fakeBridge";
import { button, mountEachTest, page, press, render } from "../../test/widget";
import { ClipEditor } from "./ClipEditor";
import type { ClipEditorProps } from "./editorProps";

mountEachTest();
beforeEach(() => {
  vi.spyOn(HTMLMediaElement.prototype, "play").mockImplementation(() => Promise.resolve());
  vi.spyOn(HTMLMediaElement.prototype, "pause").mockImplementation(() => undefined);
});

// A clip found 30 s into the video, with a shot from 32 s to 34 s of the video: 2 s into the clip.
const words = (from: number): [number, number, string][] => [
  [from - 12, from - 11.5, "Before."],
  [from - 9, from - 8.5, "Still."],
  [from + 1, from + 1.5, "Hello"],
  [from + 2, from + 2.5, "there."],
  [from + 8, from + 8.4, "Done."],
];
const clipAt = (from: number) =>
  clipWith({
    startS: from,
    endS: from + 10,
    found: { startS: from, endS: from + 10, title: null },
    title: null,
    words: words(from),
    broll: [{ atS: from + 2, endS: from + 4, what: "city", words: "", use: true }],
  });

function editor(over: Partial<ClipEditorProps> = {}) {
  const props: ClipEditorProps = {
    fileHash: "h1",
    clip: clipAt(30),
    name: "A clip",
    rank: 1,
    count: 2,
    media: { proxyPath: "/media/h1/proxy.mp4", peaks: null, peaksHz: 0 },
    style: { ...STYLE_DEFAULTS, broll: true },
    aspect: 9 / 16,
    sourceAspect: 16 / 9,
    durationS: 120,
    joins: [],
    aiOn: true,
    ownKey: false,
    hasStockKey: false,
    editable: true,
    canSave: true,
    busyTitle: null,
    saveState: null,
    onPrev: () => undefined,
    onNext: () => undefined,
    onBack: () => undefined,
    onEdit: async () => undefined,
    onSave: () => undefined,
    onSoundAll: async () => undefined,
    onReveal: () => undefined,
    onSuggestHooks: async () => undefined,
    onSuggestBroll: async () => undefined,
    ...over,
  };
  return <ClipEditor {...props} />;
}

const tab = (name: string) => act(() => (Array.from(page().querySelectorAll('[role="tab"]')).find((t) => t.textContent?.startsWith(name)) as HTMLElement).click());

describe("the clip editor", () => {
  it.each([
    ["the shape", async () => press("1:1", page().querySelector('[role="group"][aria-label="Shape"]')!)],
    ["a switch of the Extras tab", async () => { tab("Extras"); await press("Progress bar"); }],
  ])("says a change of %s that the settings refuse was not saved, and why", async (_what, change) => {
    installFake().fail("set_clip_style", "Tovu couldn't write its settings. (No space left on device)");
    await render(editor());
    await change();
    await act(async () => {});
    expect(page().querySelector('[role="alert"]')?.textContent).toBe("That didn't save. Tovu couldn't write its settings. (No space left on device)");
  });

  it("puts a shot of a clip that starts later in the video where the video has it: timeline, preview and Extras", async () => {
    await render(editor());
    // The reach is 10..60 s: the shot at 32 s sits 44 % along.
    const segment = page().querySelector('[title="B-roll: city"]') as HTMLElement;
    expect(segment.style.left).toBe("44%");
    // Played from 32.5 s of the video, 2.5 s into the clip, the preview shows the shot.
    const track = page().querySelector('[data-widget="trim-timeline"]') as HTMLElement;
    track.getBoundingClientRect = () => ({ left: 0, width: 500, top: 0, height: 80, right: 500, bottom: 80, x: 0, y: 0, toJSON: () => ({}) });
    expect(page().querySelector('[data-overlay="broll"]')).toBeNull();
    act(() => track.dispatchEvent(new MouseEvent("click", { bubbles: true, clientX: 225 })));
    expect(page().querySelector('[data-overlay="broll"]')?.textContent).toBe("B-rollcity");
    tab("Extras");
    expect(page().querySelector('[aria-label="city: in the clip. Press to leave it out"]')?.textContent).toContain("city 0:02");
  });

  it("scrolls the words to the first paragraph inside the clip when each clip first shows", async () => {
    // jsdom lays nothing out: the paragraph after "Clip starts" stands 300 px down the list.
    vi.spyOn(HTMLElement.prototype, "offsetTop", "get").mockImplementation(function (this: HTMLElement) {
      return this.previousElementSibling?.textContent === "Clip starts" ? 300 : 0;
    });
    await render(editor());
    const list = () => page().querySelector("[data-widget=words-editor] > .overflow-y-auto") as HTMLElement;
    expect(list().scrollTop).toBe(260);
    list().scrollTop = 0;
    // The next clip (as › shows it) opens at its own first paragraph, and so does coming back.
    await render(editor({ clip: clipAt(70), rank: 2 }));
    expect(list().scrollTop).toBe(260);
    list().scrollTop = 0;
    await render(editor());
    expect(list().scrollTop).toBe(260);
  });

  it.each([
    ["with its brand", true, "Logo", ["true", "true"]],
    ["without its brand", false, "None", ["false", "false"]],
  ])("sums up and shows the extras of a style %s as the clip is made", async (_, brand, summary, switches) => {
    const style = { ...STYLE_DEFAULTS, punchIns: false, brand, logo: "/logos/shop.png", progressBar: true, endCard: "card" };
    await render(editor({ style, aside: { onClose: () => undefined } }));
    expect(page().querySelector('[data-testid="summary-extras"]')?.textContent).toBe(summary);
    tab("Extras");
    expect(["Progress bar", "End card"].map((name) => page().querySelector(`[role="switch"][aria-label="${name}"]`)?.getAttribute("aria-checked"))).toEqual(switches);
  });

  it.each([
    ["with AI", true, [undefined, undefined]],
    ["without AI", false, [undefined, "Translating needs Tovu AI"]],
  ])("says translating needs Tovu AI only %s", async (_, aiOn, titles) => {
    await render(editor({ aiOn }));
    tab("Captions");
    const language = (label: string) => Array.from(page().querySelectorAll('[aria-label="Language"] button')).find((b) => b.textContent === label)!;
    expect([language("As spoken"), language("French")].map((b) => b.getAttribute("title") ?? undefined)).toEqual(titles);
    expect((language("French") as HTMLButtonElement).disabled).toBe(!aiOn);
  });
});

// A clip found at 100..130 s of a 200 s video: it may move within 80..150 s. Its words run on
// past its end, to a last one that ends at 141 s.
const trimmed = clipWith({
  startS: 100,
  endS: 130,
  found: { startS: 100, endS: 130, title: null },
  title: null,
  words: [
    [101, 101.5, "Hello"],
    [110, 110.5, "there."],
    [135, 135.5, "Later"],
    [140.2, 141, "on."],
  ],
});
/** The trim track laid out 700 px wide from 80 s to 150 s: ten pixels a second. */
function layTrack() {
  const track = page().querySelector('[data-widget="trim-timeline"]') as HTMLElement;
  track.getBoundingClientRect = () => ({ left: 0, width: 700, top: 0, height: 80, right: 700, bottom: 80, x: 0, y: 0, toJSON: () => ({}) });
  return track;
}
const pointer = (target: Element, type: string, x: number) => act(() => void target.dispatchEvent(new MouseEvent(type, { bubbles: true, clientX: x })));

describe("the frame the clip editor shows while an end is set", () => {
  beforeEach(() => {
    // The proxy has loaded: seeks land.
    vi.spyOn(HTMLMediaElement.prototype, "readyState", "get").mockReturnValue(1);
  });
  const video = () => page().querySelector('[data-widget="clip-preview"] video') as HTMLVideoElement;

  it("shows the new start, or just before the new end, while a handle is dragged in the full editor, and after it is let go", async () => {
    let clip = trimmed;
    const onEdit = vi.fn(async () => undefined);
    await render(editor({ clip, durationS: 200, onEdit }));
    const track = layTrack();
    const handle = (name: string) => page().querySelector(`[aria-label="${name}"]`) as HTMLElement;
    pointer(handle("Where the clip ends"), "pointerdown", 500);
    pointer(track, "pointermove", 400); // 120 s
    expect(video().currentTime).toBe(119.5);
    pointer(track, "pointermove", 450); // 125 s
    expect(video().currentTime).toBe(124.5);
    pointer(track, "pointerup", 450);
    // The trim is written: the frame stays.
    clip = { ...clip, endS: 125 };
    await render(editor({ clip, durationS: 200, onEdit }));
    expect(video().currentTime).toBe(124.5);
    pointer(handle("Where the clip starts"), "pointerdown", 200);
    pointer(track, "pointermove", 250); // 105 s
    expect(video().currentTime).toBe(105);
  });

  it("shows the frame of a word the clip is ended at, before and after the end is written", async () => {
    let clip = trimmed;
    await render(editor({ clip, durationS: 200 }));
    act(() => button("Start or end there").click());
    const last = Array.from(page().querySelectorAll('button[title="End the clip here"]')).find((b) => b.textContent === "on.") as HTMLElement;
    act(() => last.click());
    expect(video().currentTime).toBe(140.5);
    clip = { ...clip, endS: 141 };
    await render(editor({ clip, durationS: 200 }));
    expect(video().currentTime).toBe(140.5);
    // Another clip opens at its own start, though that frame lies within it.
    await render(editor({ clip: { ...trimmed, startS: 135, endS: 145, found: { startS: 135, endS: 145, title: null } }, durationS: 200 }));
    expect(video().currentTime).toBe(135);
  });

  it("shows a word pressed in the side panel in the carousel, paused, as the full editor does", async () => {
    const asked: [number, boolean | undefined][] = [];
    const off = sharedPlayhead.registerPlayFrom((t, hold) => asked.push([t, hold]));
    await render(editor({ clip: trimmed, durationS: 200, aside: { onClose: () => undefined } }));
    act(() => button("Start or end there").click());
    act(() => (Array.from(page().querySelectorAll('button[title="End the clip here"]')).find((b) => b.textContent === "on.") as HTMLElement).click());
    act(() => (Array.from(page().querySelectorAll('button[title="Start the clip here"]')).find((b) => b.textContent === "Hello") as HTMLElement).click());
    expect(asked).toEqual([
      [140.5, true],
      [101, true],
    ]);
    off();
  });
});

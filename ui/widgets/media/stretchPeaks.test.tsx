// @vitest-environment jsdom
import { describe, expect, it } from "vitest";
import { installFake } from "../../test/fakeBridge";
import { mountEachTest, page, render } from "../../test/widget";
import { TrimTimeline } from "../editor/TrimTimeline";
import { TRIM_BARS } from "../editor/words";
import { stretchToAsk, useStretchPeaks } from "./stretchPeaks";

mountEachTest();

describe("the stretch of peaks a zoomed timeline asks for", () => {
  it.each([
    ["a short video's peaks are fine enough", 10, 1200, 40, 100, null],
    ["a long video's reduced peaks are too coarse: a margin on a 30 s grid", 10 / 27, 4000, 5000, 5050, { startS: 4950, endS: 5100 }],
    ["never before the start", 10 / 27, 4000, 5, 50, { startS: 0, endS: 90 }],
    ["no peaks", 0, 0, 0, 50, null],
    ["an empty stretch", 10 / 27, 4000, 50, 50, null],
  ])("%s", (_what, hz, count, lo, hi, asked) => {
    expect(stretchToAsk(hz, count, lo, hi, TRIM_BARS)).toEqual(asked);
  });

  it("draws a clip's reach of a three-hour video from the stretch's own peaks, asked once while the reach stays inside it", async () => {
    const fake = installFake();
    // The reduced whole: 2.7 s a peak, all quiet. The stretch: 10 a second, loud only at 5025 s.
    const overview = { peaks: new Array<number>(4000).fill(0.1), peaksHz: 10 / 27 };
    fake.answer("media_peaks", { from_s: 4950, peaks_hz: 10, peaks: Array.from({ length: 1500 }, (_, i) => (i === 750 ? 1 : 0.1)) });
    function Trim({ lo, hi }: { lo: number; hi: number }) {
      const media = useStretchPeaks("h", overview, lo, hi, TRIM_BARS);
      return (
        <TrimTimeline lo={lo} hi={hi} startS={lo + 5} endS={hi - 5} playheadS={null} punches={[]} shots={[]} media={media} disabled onSeek={() => undefined} onDrag={() => undefined} onRelease={() => undefined} />
      );
    }
    const heights = () => Array.from(page().querySelectorAll<HTMLElement>('[data-widget="trim-timeline"] .flex-1'), (b) => b.style.height);
    await render(<Trim lo={5000} hi={5050} />);
    expect(fake.calls).toEqual([{ command: "media_peaks", args: { fileHash: "h", startS: 4950, endS: 5100 } }]);
    // 5025 s is the middle of 5000..5050: bar 60 of 120.
    expect(heights().indexOf("84%")).toBe(60);
    expect(heights().filter((h) => h === "84%")).toHaveLength(1);
    await render(<Trim lo={5002} hi={5052} />);
    expect(fake.calls).toHaveLength(1);
  });
});

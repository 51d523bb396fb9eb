import { describe, expect, it } from "vitest";
import { agoLabel, dayLabel, durationLabel, errorText, fileName, monthLabel, monthLabeller, shortLength, sizeLabel, timecode } from "./format";

describe("formatters", () => {
  it.each([
    [3725, 0, "1:02:05"],
    [-3, 0, "0:00"],
    [Number.NaN, 0, "0:00"],
    [75.25, 1, "1:15.3"],
    [59.96, 1, "1:00.0"],
    [5, 2, "0:05.00"],
  ])("timecode(%s, %s) is %s", (s, d, expected) => expect(timecode(s, d)).toBe(expected));

  it.each([
    [59.94, "59.9s"],
    [3600, "1h 00m"],
    [125, "2m 05s"],
    [0, "-"],
    [Infinity, "-"],
  ])("durationLabel(%s) is %s", (s, expected) => expect(durationLabel(s)).toBe(expected));

  it.each([
    [999_999, "1000 KB"],
    [1_500_000_000, "1.50 GB"],
    [2_400_000, "2 MB"],
    [0, "-"],
    [null, "-"],
  ])("sizeLabel(%s) is %s", (b, expected) => expect(sizeLabel(b)).toBe(expected));

  it.each([
    [59.6, "1m 00s"],
    [42.4, "42s"],
    [125, "2m 05s"],
  ])("shortLength(%s) is %s", (s, expected) => expect(shortLength(s)).toBe(expected));

  const now = new Date(2024, 5, 15, 12, 0, 0); // Saturday 15 June 2024
  it.each([
    [new Date(2024, 5, 15, 11, 58, 31), "just now"],
    [new Date(2024, 5, 15, 11, 58, 30), "1 min ago"],
    [new Date(2024, 5, 15, 11, 30, 0), "30 min ago"],
    [new Date(2024, 5, 15, 11, 0, 1), "59 min ago"],
    [new Date(2024, 5, 15, 7, 0, 0), "5h ago"],
    [new Date(2024, 5, 14, 12, 30, 0), "23h ago"],
    [new Date(2024, 5, 12, 12, 0, 0), "3d ago"],
    [new Date(2024, 4, 16, 12, 30, 0), "29d ago"],
    [new Date(2024, 3, 1, 12, 0, 0), new Date(2024, 3, 1).toLocaleDateString()],
    ["not a time", "-"],
    [null, "-"],
  ])("agoLabel(%s)", (t, expected) => expect(agoLabel(t, now)).toBe(expected));

  it.each([
    [new Date(2024, 5, 15, 1, 0, 0), "Today"],
    [new Date(2024, 5, 16, 1, 0, 0), "Today"],
    [new Date(2024, 5, 14, 23, 0, 0), "Yesterday"],
    [new Date(2024, 5, 11, 9, 0, 0), "Tuesday"],
    [new Date(2024, 4, 2, 9, 0, 0), "2 May"],
    [new Date(2023, 11, 25, 9, 0, 0), "25 Dec 2023"],
    ["garbage", "Undated"],
  ])("dayLabel(%s)", (t, expected) => expect(dayLabel(t, now)).toBe(expected));

  it.each([
    [new Date(2024, 5, 15, 1, 0, 0), "Today"],
    [new Date(2024, 5, 10, 1, 0, 0), "This week"],
    [new Date(2024, 2, 10, 1, 0, 0), "March"],
    [new Date(2023, 2, 10, 1, 0, 0), "March 2023"],
    [new Date(2024, 5, 9, 0, 0, 0), "This week"],
    [new Date(2024, 5, 8, 23, 59, 59), "June"],
    [new Date(2024, 0, 1, 0, 0, 0), "January"],
    [new Date(2023, 11, 31, 23, 59, 59), "December 2023"],
    [undefined, "Undated"],
  ])("monthLabel(%s)", (t, expected) => expect(monthLabel(t, now)).toBe(expected));

  it("labels a list of times with one labeller as it labels each time alone", () => {
    // Every five hours over two years, across month and year ends, newest first and
    // then shuffled, so a month's remembered bounds are both reused and left.
    const times: (number | null)[] = [];
    for (let t = new Date(2024, 5, 20).getTime(); t > new Date(2022, 5, 1).getTime(); t -= 5 * 3600e3) times.push(t);
    times.splice(40, 0, null, Number.NaN);
    const shuffled = times.map((t, i) => [t, (i * 7919) % 1009] as const).sort((a, b) => a[1] - b[1]).map(([t]) => t);
    for (const order of [times, shuffled]) {
      const label = monthLabeller(now);
      expect(order.map((t) => label(t))).toEqual(order.map((t) => monthLabel(t === null ? null : new Date(t), now)));
    }
  });

  it("fileName takes the part after the last slash or backslash", () => {
    expect(fileName("/a/b/c.mp4")).toBe("c.mp4");
    expect(fileName("C:\\x\\y.mov")).toBe("y.mov");
    expect(fileName("plain")).toBe("plain");
  });

  it.each([
    ["Error: That failed.", "That failed."],
    [new Error("Boom"), "Boom"],
    ["Error:   spaced", "spaced"],
    [{ message: "from an object" }, "from an object"],
    ["No error prefix: kept", "No error prefix: kept"],
  ])("errorText(%s)", (failure, expected) => expect(errorText(failure)).toBe(expected));
});

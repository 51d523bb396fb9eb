// @vitest-environment jsdom
import { act, useState } from "react";
import { beforeEach, describe, expect, it, vi } from "vitest";
import { installFake } from "../../test/fakeBridge";
import { button, mountEachTest, page, render } from "../../test/widget";
import { Calendar } from "./Calendar";
import { CoverPicker } from "./CoverPicker";

mountEachTest();
const click = (el: Element) => act(() => (el as HTMLElement).click());

describe("calendar", () => {
  const now = new Date(2026, 11, 15, 10, 0);
  let seen: string[];
  function Planned({ start }: { start: Date }) {
    const [value, setValue] = useState(start.toISOString());
    return (
      <Calendar
        value={value}
        now={now}
        onChange={(when) => {
          seen.push(when);
          setValue(when);
        }}
      />
    );
  }
  beforeEach(() => {
    seen = [];
  });

  it("steps past midnight on the month's last day into the next month, keeping the time on a picked day", async () => {
    await render(<Planned start={new Date(2026, 11, 31, 23, 50)} />);
    expect(button("The month before").disabled).toBe(true);
    click(button("A quarter of an hour later"));
    expect(new Date(seen[0])).toEqual(new Date(2027, 0, 1, 0, 5));
    expect(page().textContent).toContain("January 2027");
    expect(button("The month before").disabled).toBe(false);
    click(button("4"));
    expect(new Date(seen[1])).toEqual(new Date(2027, 0, 4, 0, 5));
    click(button("6pm"));
    expect(new Date(seen[2])).toEqual(new Date(2027, 0, 4, 18, 0));
    expect(button("6pm").getAttribute("aria-pressed")).toBe("true");
  });

  it("offers no day before today", async () => {
    await render(<Planned start={new Date(2026, 11, 16, 9)} />);
    expect(button("14").disabled).toBe(true);
    expect(button("15").disabled).toBe(false);
  });
});

describe("cover picker", () => {
  beforeEach(() => void installFake());
  async function mount(value: number | null, onChange = vi.fn(), titled = false) {
    await render(<CoverPicker path="/out/a.mp4" aspect={0.5625} value={value} to={["reels", "shorts"]} titled={titled} onChange={onChange} />);
    const video = page().querySelector("video")!;
    Object.defineProperty(video, "duration", { value: 12, configurable: true });
    act(() => void video.dispatchEvent(new Event("loadedmetadata")));
    return onChange;
  }

  it("stores a cover dragged past the end as a tenth before it, on letting go", async () => {
    const onChange = await mount(null);
    const slider = page().querySelector<HTMLInputElement>('input[type="range"]')!;
    const setter = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, "value")!.set!;
    act(() => {
      setter.call(slider, "30");
      slider.dispatchEvent(new Event("input", { bubbles: true }));
    });
    expect(onChange).not.toHaveBeenCalled();
    act(() => void window.dispatchEvent(new Event("pointerup")));
    expect(onChange).toHaveBeenCalledWith(11.9);
  });

  it("offers Tovu's pick, the start and the middle, and says which targets use it", async () => {
    const onChange = await mount(6, vi.fn(), true);
    expect(button("Middle").getAttribute("aria-pressed")).toBe("true");
    expect(page().textContent).toContain("Your pick");
    expect(page().textContent).toContain("The title is only on screen for the first 3 seconds, so this cover has none.");
    expect(page().textContent).toContain("Shorts: Picks its own");
    expect(page().textContent).toContain("Reels: ✓ Uses this cover");
    // Each target with its platform's mark beside its name.
    const where = Array.from(page().querySelectorAll("li")).map((li) => [li.querySelector("svg[data-mark]") !== null, li.textContent]);
    expect(where).toEqual([
      [true, "Shorts: Picks its own"],
      [true, "Reels: ✓ Uses this cover"],
    ]);
    click(button("Tovu's pick"));
    expect(onChange).toHaveBeenLastCalledWith(null);
    click(button("Start"));
    expect(onChange).toHaveBeenLastCalledWith(0);
  });
});

// @vitest-environment jsdom
import { act, useState } from "react";
import { createRoot, type Root } from "react-dom/client";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { installFake } from "../../test/fakeBridge";
import { Calendar } from "./Calendar";
import { CoverPicker } from "./CoverPicker";

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

let container: HTMLDivElement;
let root: Root;
const button = (name: string) =>
  Array.from(container.querySelectorAll("button")).find((b) => b.textContent === name || b.getAttribute("aria-label") === name) as HTMLButtonElement;
const click = (el: Element) => act(() => (el as HTMLElement).click());

beforeEach(() => {
  container = document.createElement("div");
  document.body.append(container);
  root = createRoot(container);
});
afterEach(() => {
  act(() => root.unmount());
  container.remove();
});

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

  it("steps past midnight on the month's last day into the next month, keeping the time on a picked day", () => {
    act(() => root.render(<Planned start={new Date(2026, 11, 31, 23, 50)} />));
    expect(button("The month before").disabled).toBe(true);
    click(button("A quarter of an hour later"));
    expect(new Date(seen[0])).toEqual(new Date(2027, 0, 1, 0, 5));
    expect(container.textContent).toContain("January 2027");
    expect(button("The month before").disabled).toBe(false);
    click(button("4"));
    expect(new Date(seen[1])).toEqual(new Date(2027, 0, 4, 0, 5));
    click(button("6pm"));
    expect(new Date(seen[2])).toEqual(new Date(2027, 0, 4, 18, 0));
    expect(button("6pm").getAttribute("aria-pressed")).toBe("true");
  });

  it("offers no day before today", () => {
    act(() => root.render(<Planned start={new Date(2026, 11, 16, 9)} />));
    expect(button("14").disabled).toBe(true);
    expect(button("15").disabled).toBe(false);
  });
});

describe("cover picker", () => {
  beforeEach(() => void installFake());
  function mount(value: number | null, onChange = vi.fn(), titled = false) {
    act(() => root.render(<CoverPicker path="/out/a.mp4" aspect={0.5625} value={value} to={["reels", "shorts"]} titled={titled} onChange={onChange} />));
    const video = container.querySelector("video")!;
    Object.defineProperty(video, "duration", { value: 12, configurable: true });
    act(() => void video.dispatchEvent(new Event("loadedmetadata")));
    return onChange;
  }

  it("stores a cover dragged past the end as a tenth before it, on letting go", () => {
    const onChange = mount(null);
    const slider = container.querySelector<HTMLInputElement>('input[type="range"]')!;
    const setter = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, "value")!.set!;
    act(() => {
      setter.call(slider, "30");
      slider.dispatchEvent(new Event("input", { bubbles: true }));
    });
    expect(onChange).not.toHaveBeenCalled();
    act(() => void window.dispatchEvent(new Event("pointerup")));
    expect(onChange).toHaveBeenCalledWith(11.9);
  });

  it("offers Tovu's pick, the start and the middle, and says which targets use it", () => {
    const onChange = mount(6, vi.fn(), true);
    expect(button("Middle").getAttribute("aria-pressed")).toBe("true");
    expect(container.textContent).toContain("Your pick");
    expect(container.textContent).toContain("The title is only on screen for the first 3 seconds, so this cover has none.");
    expect(container.textContent).toContain("Shorts: Picks its own");
    expect(container.textContent).toContain("Reels: ✓ Uses this cover");
    click(button("Tovu's pick"));
    expect(onChange).toHaveBeenLastCalledWith(null);
    click(button("Start"));
    expect(onChange).toHaveBeenLastCalledWith(0);
  });
});

// @vitest-environment jsdom
import { act } from "react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { installFake } from "../../test/fakeBridge";
import { appStores, button, mountEachTest, page, press, render, text } from "../../test/widget";
import { ActionButton, CaptionPlaceColour, CaptionStylePicker, ExpandableSection, LogoCornerPicker, ShapePicker, SwitchRow } from ".";

mountEachTest();
beforeEach(() => {
  installFake();
  localStorage.clear();
  vi.useFakeTimers({ toFake: ["setInterval", "clearInterval"] });
});
afterEach(() => {
  vi.useRealTimers();
});

const cardNames = (selector: string) => Array.from(page().querySelectorAll(selector)).map((b) => b.querySelector("span.block")?.textContent);

describe("CaptionStylePicker", () => {
  it("offers the editor's styles with moving samples and leads to the rest in Style kit", async () => {
    const onChange = vi.fn();
    await render(<CaptionStylePicker value="karaoke" onChange={onChange} highlight="fern" words={["one", "two", "three", "four", "five"]} />);
    expect(cardNames("[aria-pressed]")).toEqual(["Bold", "Word pop", "Plain", "Karaoke", "None"]);
    expect(button("Karaoke").getAttribute("aria-pressed")).toBe("true");
    expect(text()).toContain("ONE TWO THREE");
    act(() => vi.advanceTimersByTime(420 * 3));
    expect(text()).toContain("FOUR FIVE");
    await press("More styles");
    expect(appStores().overlays.get()).toMatchObject({ settingsOpen: true, settingsPage: "media" });
    expect(text()).toContain("2 more in Style kit");
    await press("Plain");
    expect(onChange).toHaveBeenCalledWith("plain");
  });

  it("on the Style kit page shows every style but none, the chosen ones pressed", async () => {
    appStores().editorPrefs.change({ captionStyles: ["box", "one"] });
    await render(<CaptionStylePicker all value="bold" onChange={() => undefined} highlight="yellow" />);
    expect(cardNames("[aria-pressed=true]")).toEqual(["Boxed", "One word"]);
    expect(text()).not.toContain("No captions");
    expect(text()).not.toContain("More styles");
  });
});

describe("ShapePicker", () => {
  it("draws each shape's box, asks what to follow only when the shape crops", async () => {
    const onShape = vi.fn();
    await render(<ShapePicker shape="16:9" frame="centre" onShape={onShape} onFrame={() => undefined} sourceAspect={16 / 9} />);
    const boxes = Array.from(page().querySelectorAll<HTMLElement>("[data-box]")).map((b) => parseFloat(b.style.width));
    expect(boxes[0]).toBeCloseTo(31.64, 1);
    expect(boxes[2]).toBe(100);
    expect(text()).not.toContain("What the frame follows");
    expect(text()).toContain("Nothing to reframe in this shape.");
    await press("9:16");
    expect(onShape).toHaveBeenCalledWith("9:16");
    await render(<ShapePicker shape="9:16" frame="centre" onShape={onShape} onFrame={() => undefined} sourceAspect={16 / 9} everyItem />);
    expect(text()).toContain("What the frame follows");
    expect(text()).toContain("The shape is the same on every clip.");
  });
});

describe("LogoCornerPicker", () => {
  it("turns the logo off at its corner, moves it elsewhere, and waits for a logo", async () => {
    const onCorner = vi.fn();
    await render(<LogoCornerPicker logo="/brand/logo.png" corner="bottom-right" onCorner={onCorner} aspect={0.5625} />);
    await press("Logo, bottom right");
    await press("Logo, top left");
    expect(onCorner.mock.calls).toEqual([["off"], ["top-left"]]);
    expect(text()).toContain("Press its corner again to take it off.");
    await render(<LogoCornerPicker logo="" corner="bottom-right" onCorner={onCorner} aspect={0.5625} />);
    expect(button("Logo, top left").disabled).toBe(true);
    expect(text()).toContain("No logo yet.Add one in Settings");
  });
});

describe("CaptionPlaceColour", () => {
  it("sets the place and the colour, and an own colour removed while in use gives way to the first named one", async () => {
    appStores().editorPrefs.change({ highlights: ["#123456", "#abcdef"] });
    const onPlace = vi.fn();
    const onHighlight = vi.fn();
    await render(<CaptionPlaceColour place="lower" highlight="#123456" onPlace={onPlace} onHighlight={onHighlight} />);
    await press("Middle");
    await press("Lilac");
    expect(onPlace).toHaveBeenCalledWith("middle");
    expect(onHighlight).toHaveBeenCalledWith("lilac");
    await press("Remove");
    expect(appStores().editorPrefs.get().highlights).toEqual(["#abcdef"]);
    expect(onHighlight).toHaveBeenLastCalledWith("yellow");
  });
});

describe("settings rows", () => {
  it("a switch row flips its switch; a changed section shows its dot and Reset", async () => {
    const onChange = vi.fn();
    const onReset = vi.fn();
    await render(
      <>
        <SwitchRow label="Progress bar" note="A line along the foot" checked={false} onChange={onChange} />
        <ExpandableSection title="Clips" summary="10 clips" open={false} onToggle={() => undefined} changed={2} onReset={onReset} />
      </>,
    );
    const sw = page().querySelector<HTMLButtonElement>('[role="switch"]')!;
    expect(sw.getAttribute("aria-label")).toBe("Progress bar");
    await press("Progress bar");
    expect(onChange).toHaveBeenCalledWith(true);
    expect(page().querySelector('[title="Changed from Tovu\'s own"]')).not.toBeNull();
    await press("Reset");
    expect(onReset).toHaveBeenCalled();
  });

  it("an action button's arrow turns into a tick once done", async () => {
    await render(<ActionButton onClick={() => undefined}>Turn it on</ActionButton>);
    expect(text()).toBe("Turn it on→");
    await render(<ActionButton done onClick={() => undefined}>Turn it on</ActionButton>);
    expect(text()).toBe("Turn it on✓");
  });
});

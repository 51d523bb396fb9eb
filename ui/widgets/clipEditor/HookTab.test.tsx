// @vitest-environment jsdom
import { act } from "react";
import { describe, expect, it, vi } from "vitest";
import { STYLE_DEFAULTS } from "../../stores/clipStyle";
import { blur, field, mountEachTest, press, render, text, type } from "../../test/widget";
import { HookTab } from "./HookTab";
import { clipWith } from "../../test/views";

mountEachTest();

const LINE = "Type the line as it will appear";
const clip = clipWith({ startS: 0, endS: 20, title: "Found line", found: { startS: 0, endS: 20, title: "Found line" }, otherTitles: [] });

function hook(over: Partial<Parameters<typeof HookTab>[0]> = {}) {
  const props = { clip, style: STYLE_DEFAULTS, aiOn: true, ownKey: false, editable: true, onEdit: vi.fn(async () => undefined), onStyle: vi.fn(), onSuggest: vi.fn(async () => undefined), ...over };
  return { props, element: <HookTab {...props} /> };
}

describe("the Hook tab", () => {
  it("sends a typed line on leaving the field, and Escape puts the title back", async () => {
    const { props, element } = hook();
    await render(element);
    type(LINE, "  A better line ");
    await blur(LINE);
    expect(props.onEdit).toHaveBeenCalledWith({ title: "A better line" });
    type(LINE, "Thrown away");
    act(() => void field(LINE).dispatchEvent(new KeyboardEvent("keydown", { key: "Escape", bubbles: true })));
    expect(field(LINE).value).toBe("Found line");
  });

  it("asks for more lines with AI and shows a failure as an alert", async () => {
    const onSuggest = vi.fn(async () => {
      throw new Error("Error: Tovu AI is out of credits.");
    });
    const { element } = hook({ onSuggest });
    await render(element);
    expect(text()).toContain("Tovu AI reads this clip's words, about 1 credit.");
    await press("Write more lines");
    await act(async () => {});
    expect(document.querySelector('[role="alert"]')?.textContent).toBe("Tovu AI is out of credits.");
  });

  it("keeps a line typed while Tovu writes lines, and saves it on leaving the field", async () => {
    const { props } = hook();
    await render(<HookTab {...props} />);
    type(LINE, "Mine");
    await render(<HookTab {...props} clip={{ ...clip, title: "Tovu's line" }} />);
    expect(field(LINE).value).toBe("Mine");
    await blur(LINE);
    expect(props.onEdit).toHaveBeenCalledWith({ title: "Mine" });
  });

  it("without AI and without lines says so", async () => {
    const { element } = hook({ aiOn: false, clip: clipWith({ startS: 0, endS: 20, title: null, found: null }) });
    await render(element);
    expect(text()).toContain("Tovu's lines need Tovu AI. You can still type your own.");
    expect(text()).not.toContain("Write");
  });
});

// @vitest-environment jsdom
import { act } from "react";
import { createRoot, type Root } from "react-dom/client";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { SegmentedControl, TabRow } from "./ChoiceRows";

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

// jsdom lays nothing out: each choice of a row stands 100 px after the one before, 80 px wide.
const position = (el: HTMLElement) =>
  el.hasAttribute("data-choice") ? Array.from(el.parentElement!.querySelectorAll("[data-choice]")).indexOf(el) : 0;
beforeEach(() => {
  vi.useFakeTimers();
  vi.spyOn(HTMLElement.prototype, "offsetLeft", "get").mockImplementation(function (this: HTMLElement) {
    return position(this) * 100;
  });
  vi.spyOn(HTMLElement.prototype, "offsetWidth", "get").mockImplementation(() => 80);
});

let container: HTMLDivElement;
let root: Root;
beforeEach(() => {
  container = document.createElement("div");
  document.body.append(container);
  root = createRoot(container);
});
afterEach(() => {
  act(() => root.unmount());
  container.remove();
  vi.useRealTimers();
  vi.restoreAllMocks();
});

const options = ["a", "b", "c"].map((v) => ({ value: v, label: v.toUpperCase() }));
const marker = () => container.querySelector<HTMLElement>('[aria-hidden="true"]')!;
const rows: [string, (value: string) => JSX.Element][] = [
  ["segmented control", (value) => <SegmentedControl options={options} value={value} onChange={() => undefined} />],
  ["tab row", (value) => <TabRow tabs={options.map((o) => ({ key: o.value, label: o.label }))} value={value} onChange={() => undefined} />],
];

describe.each(rows)("the %s's marker", (_name, row) => {
  it("stands at the first choice at once, and springs to later ones", () => {
    act(() => root.render(row("b")));
    expect(marker().style.transform).toBe("translateX(100px)");
    expect(marker().style.width).toBe("80px");

    act(() => root.render(row("c")));
    expect(marker().style.transform).toBe("translateX(100px)");
    act(() => vi.advanceTimersByTime(50));
    const moving = parseFloat(marker().style.transform.replace("translateX(", ""));
    expect(moving).toBeGreaterThan(100);
    expect(moving).toBeLessThan(200);
    act(() => vi.advanceTimersByTime(2000));
    expect(marker().style.transform).toBe("translateX(200px)");
  });
});

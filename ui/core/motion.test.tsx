// @vitest-environment jsdom
import { act, useRef } from "react";
import { createRoot, type Root } from "react-dom/client";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { glideFrames, useLayoutGlide } from "./motion";

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

// The box each layout gives the element: the layout is named by the key the page shows.
const BOXES: Record<string, DOMRect> = {};
const box = (left: number, top: number, width: number, height: number) => ({ left, top, width, height, right: left + width, bottom: top + height, x: left, y: top }) as DOMRect;

function Glider({ layout, glideKey }: { layout: string; glideKey: string }) {
  const ref = useRef<HTMLDivElement>(null);
  useLayoutGlide(ref, glideKey);
  return <div ref={ref} data-layout={layout} />;
}

let root: Root;
let container: HTMLDivElement;
let animate: ReturnType<typeof vi.fn>;
let reduced = false;

beforeEach(() => {
  reduced = false;
  animate = vi.fn();
  Object.assign(HTMLElement.prototype, { animate });
  vi.spyOn(HTMLElement.prototype, "getBoundingClientRect").mockImplementation(function (this: HTMLElement) {
    return BOXES[this.dataset.layout ?? ""] ?? box(0, 0, 0, 0);
  });
  window.matchMedia = ((query: string) => ({ matches: reduced && query.includes("reduce") })) as unknown as typeof window.matchMedia;
  container = document.createElement("div");
  root = createRoot(container);
});

afterEach(() => {
  act(() => root.unmount());
  vi.restoreAllMocks();
});

const show = (layout: string, glideKey = layout) => act(() => root.render(<Glider layout={layout} glideKey={glideKey} />));

describe("the layout glide", () => {
  it("moves the element from its old box to the new one over 420 ms when the key changes", () => {
    BOXES.wide = box(40, 100, 1000, 500);
    BOXES.narrow = box(40, 60, 500, 400);
    show("wide");
    show("wide");
    expect(animate).not.toHaveBeenCalled();
    show("narrow");
    expect(animate).toHaveBeenCalledTimes(1);
    expect(animate).toHaveBeenCalledWith(
      [{ transformOrigin: "0 0", transform: "translate(0px, 40px) scale(2, 1.25)" }, { transformOrigin: "0 0", transform: "none" }],
      { duration: 420, easing: "cubic-bezier(.22,.8,.24,1)" },
    );
  });

  it("leaves still a change below 1 px and 0.4 %, a new layout under the same key, and everything under reduced motion", () => {
    BOXES.a = box(0, 0, 1000, 500);
    BOXES.b = box(0.5, 0.5, 1003, 501);
    BOXES.c = box(200, 0, 400, 500);
    show("a");
    show("b");
    show("c", "b");
    expect(animate).not.toHaveBeenCalled();
    reduced = true;
    show("a");
    expect(animate).not.toHaveBeenCalled();
  });

  it.each([
    [box(0, 0, 100, 100), box(0, 0, 100, 100), null],
    [box(0, 0, 100, 100), box(1, 0, 100, 100), "translate(-1px, 0px) scale(1, 1)"],
    [box(0, 0, 100, 100), box(0, 0, 99.5, 100), "translate(0px, 0px) scale(1.0050251256281406, 1)"],
  ])("from %j to %j glides by %s", (from, to, transform) => {
    expect(glideFrames(from, to)?.[0].transform ?? null).toBe(transform);
  });
});

// @vitest-environment jsdom
import { act } from "react";
import { createRoot, type Root } from "react-dom/client";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { shortcuts } from "../../core/shortcuts";
import { createAppStores, type AppStores } from "../../stores/app";
import { AppStoresContext } from "../../stores/appStores";
import { installFake, type FakeBridge } from "../../test/fakeBridge";
import { LibraryViewer, type LibraryViewerProps } from "./LibraryViewer";
import type { ViewerItem } from "./viewer";

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

let fake: FakeBridge;
let container: HTMLDivElement;
let root: Root;
let stores: AppStores;

const text = () => container.textContent ?? "";
const button = (name: string) => container.querySelector<HTMLButtonElement>(`button[aria-label="${name}"]`) ?? Array.from(container.querySelectorAll("button")).find((b) => b.textContent === name);
async function settle() {
  for (let i = 0; i < 4; i++) await act(async () => { await vi.advanceTimersByTimeAsync(50); });
}
const press = (key: string) => act(() => shortcuts.dispatch(new KeyboardEvent("keydown", { key })));

const stills: ViewerItem = {
  key: "stills:7",
  kind: "Stills",
  name: "2 stills",
  fileHash: "h1",
  cut: { runId: 7 },
  video: null,
  version: 1,
  poster: "/out/trip/Stills/trip_still1.jpg",
  missing: false,
  reveal: "/out/trip/Stills/trip_still1.jpg",
  post: null,
  length: "2",
  at: "2026-12-14T09:05:00",
  project: "trip",
  from: "trip.mp4",
  forgotten: false,
  canPost: false,
};

function open(props: Partial<LibraryViewerProps> & { item: ViewerItem }) {
  const all: LibraryViewerProps = { onClose: vi.fn(), onOpenProject: vi.fn(), before: null, after: null, ...props };
  act(() => root.render(<AppStoresContext.Provider value={stores}><LibraryViewer {...all} /></AppStoresContext.Provider>));
  return all;
}

beforeEach(() => {
  vi.useFakeTimers();
  fake = installFake();
  fake.answer("results", {
    stills: [
      { path: "/out/trip/Stills/trip_still2.jpg", kept: null, time: 20 },
      { path: "/out/trip/Stills/gone.jpg", kept: false, time: 5 },
      { path: "/out/trip/Stills/trip_still1.jpg", kept: true, time: 10 },
    ],
  });
  container = document.createElement("div");
  document.body.append(container);
  root = createRoot(container);
  stores = createAppStores();
});
afterEach(() => {
  act(() => root.unmount());
  container.remove();
  stores.run.dispose();
  vi.useRealTimers();
});

describe("the viewer of made items", () => {
  it("pages through the run's kept stills, then the right arrow opens the next item", async () => {
    const after = vi.fn();
    open({ item: stills, after });
    await settle();
    expect(fake.calls.find((c) => c.command === "results")?.args).toEqual({ fileHash: "h1", runId: 7 });
    expect(container.querySelector('[role="dialog"]')?.getAttribute("aria-label")).toBe("Set of stills: 2 stills");
    expect(container.querySelector("img")?.alt).toBe("Still 1 of 2");
    expect(container.querySelector("img")?.getAttribute("src")).toContain("trip_still1.jpg");
    press("ArrowRight");
    expect(container.querySelector("img")?.alt).toBe("Still 2 of 2");
    expect(after).not.toHaveBeenCalled();
    press("ArrowRight");
    expect(after).toHaveBeenCalledTimes(1);
  });

  it("shows the not-found state when the stills cannot be read", async () => {
    fake.fail("results", "Error: no such run");
    open({ item: stills });
    await settle();
    expect(text()).toContain("Can't find it");
    expect(text()).toContain("Moved or deleted.");
  });

  it("offers no project button for a deleted project or inside the project, and Post only where offered", async () => {
    const clip: ViewerItem = { ...stills, key: "clip:h1:1-9", kind: "Clip", name: "Nice wave", video: "/out/trip/Clips/a.mp4", canPost: true, cut: null };
    open({ item: clip, onPost: vi.fn() });
    expect(button("Open project")).toBeTruthy();
    expect(button("Post")).toBeTruthy();
    open({ item: { ...clip, forgotten: true } });
    expect(button("Open project")).toBeUndefined();
    expect(button("Post")).toBeUndefined();
    open({ item: clip, inProject: true, onPost: vi.fn() });
    expect(button("Open project")).toBeUndefined();
    open({ item: { ...clip, missing: true }, onPost: vi.fn() });
    expect(button("Post")).toBeUndefined();
    expect(text()).toContain("Can't find it");
  });

  it("reveals the current still, shows a failure for 5 s, and closes on Escape after its animation", async () => {
    const props = open({ item: stills });
    await settle();
    press("ArrowRight");
    fake.fail("reveal", "Error: That folder is gone.");
    await act(async () => button("Show in folder")!.click());
    expect(fake.calls.find((c) => c.command === "reveal")?.args).toEqual({ path: "/out/trip/Stills/trip_still2.jpg", nearest: true });
    expect(text()).toContain("That folder is gone.");
    await act(async () => { await vi.advanceTimersByTimeAsync(5000); });
    expect(text()).not.toContain("That folder is gone.");
    press("Escape");
    expect(props.onClose).not.toHaveBeenCalled();
    await act(async () => { await vi.advanceTimersByTimeAsync(200); });
    expect(props.onClose).toHaveBeenCalledTimes(1);
  });

  it("leaves the player's full screen on Escape and stays open; the next Escape closes it", async () => {
    const props = open({ item: { ...stills, key: "cut:7", kind: "Cut", name: "trip", video: "/out/trip/trip.mp4", reveal: "/out/trip/trip.mp4" } });
    await settle();
    let full: Element | null = container.querySelector("video")!.parentElement;
    Object.defineProperty(document, "fullscreenElement", { configurable: true, get: () => full });
    const exit = vi.fn(async () => void (full = null));
    Object.defineProperty(document, "exitFullscreen", { configurable: true, value: exit });
    try {
      press("Escape");
      await act(async () => { await vi.advanceTimersByTimeAsync(200); });
      expect(exit).toHaveBeenCalledTimes(1);
      expect(props.onClose).not.toHaveBeenCalled();
      press("Escape");
      await act(async () => { await vi.advanceTimersByTimeAsync(200); });
      expect(props.onClose).toHaveBeenCalledTimes(1);
    } finally {
      delete (document as { fullscreenElement?: unknown }).fullscreenElement;
      delete (document as { exitFullscreen?: unknown }).exitFullscreen;
    }
  });
});

// @vitest-environment jsdom
import { describe, expect, it } from "vitest";
import { keyLabel, ShortcutRegistry, type Binding } from "./shortcuts";
import { pressScale } from "./press";
import { SpringAnimator, springStep, SPRINGS } from "./spring";
import { playerWidth, sharedPlayhead } from "./layout";

const key = (k: string, init: KeyboardEventInit = {}, target?: EventTarget) => {
  const event = new KeyboardEvent("keydown", { key: k, ...init });
  if (target) Object.defineProperty(event, "target", { value: target });
  return event;
};

function setup() {
  const reports: string[] = [];
  const registry = new ShortcutRegistry((t) => reports.push(t));
  const ran: string[] = [];
  const bind = (k: string, name: string, extra: Partial<Binding> = {}): Binding => ({ key: k, does: name, run: () => ran.push(name), ...extra });
  return { registry, reports, ran, bind };
}

describe("ShortcutRegistry", () => {
  it("with a sheet open, Escape reaches only the sheet, and the sheet's claim is no conflict", () => {
    const { registry, reports, ran, bind } = setup();
    registry.register("Keep", () => [bind("escape", "keep closes")]);
    const remove = registry.register("Settings", () => [bind("escape", "settings closes")], true);
    registry.dispatch(key("Escape"));
    expect(ran).toEqual(["settings closes"]);
    expect(reports).toEqual([]);
    remove();
    registry.dispatch(key("Escape"));
    expect(ran).toEqual(["settings closes", "keep closes"]);
  });

  it("two screens binding k are reported once; giving way avoids the report", () => {
    const { registry, reports, bind } = setup();
    registry.register("Keep", () => [bind("k", "keeps the clip")]);
    registry.register("Made", () => [bind("k", "keeps the still")]);
    expect(reports).toEqual(["[keys] K is bound twice: Keep (keeps the clip) and Made (keeps the still). Both fire on one press."]);
    let gaveWay = 0;
    registry.register("Post", () => [bind("k", "posts", { giveWay: () => gaveWay++ })]);
    expect(reports).toHaveLength(1);
    expect(gaveWay).toBe(2);
  });

  it.each([
    [{ shift: true }, { shift: false }, 0],
    [{ shift: true }, {}, 1],
    [{ shift: false }, { shift: false }, 1],
  ])("shift %o against %o clashes %s times", (a, b, expected) => {
    const { registry, reports, bind } = setup();
    registry.register("A", () => [bind("e", "a", a)]);
    registry.register("B", () => [bind("e", "b", b)]);
    expect(reports).toHaveLength(expected);
  });

  it("ignores presses with Ctrl, honours shift and typing, and prefers bindings that do not give way", () => {
    const { registry, ran, bind } = setup();
    registry.register("A", () => [bind("arrowleft", "back", { shift: false }), bind("s", "search", { giveWay: () => undefined })]);
    registry.register("B", () => [bind("s", "save"), bind("enter", "send", { whileTyping: true })]);
    registry.dispatch(key("ArrowLeft", { ctrlKey: true }));
    registry.dispatch(key("ArrowLeft", { shiftKey: true }));
    registry.dispatch(key("S"));
    const input = document.createElement("input");
    registry.dispatch(key("s", {}, input));
    registry.dispatch(key("Enter", {}, input));
    registry.dispatch(key("ArrowLeft"));
    expect(ran).toEqual(["save", "send", "back"]);
  });

  it.each([
    [{ key: " " }, "Space"],
    [{ key: "arrowleft" }, "Arrowleft"],
    [{ key: "k", shift: true }, "Shift+K"],
  ])("labels %o as %s", (b, expected) => expect(keyLabel(b)).toBe(expected));
});

describe("motion helpers", () => {
  it.each([
    [1000, 40, 1],
    [100, 40, 0.96],
    [160, 40, 0.96],
    [400, 40, 0.98],
    [0, 0, 1],
  ])("a %sx%s element is pressed to %s", (w, h, scale) => expect(pressScale(w, h)).toBeCloseTo(scale));

  it("a slide spring from 1 to 0 comes to rest exactly at 0", () => {
    let state = { value: 1, velocity: 0, resting: false };
    for (let i = 0; i < 200 && !state.resting; i++) state = springStep(state.value, state.velocity, 0, 1 / 60, SPRINGS.slide);
    expect(state).toEqual({ value: 0, velocity: 0, resting: true });
  });

  it("with reduced motion a spring jumps to its target at once", () => {
    const original = window.matchMedia;
    window.matchMedia = ((query: string) => ({ matches: query.includes("reduce") })) as typeof window.matchMedia;
    try {
      const seen: [number, boolean][] = [];
      new SpringAnimator(0, (v, resting) => seen.push([v, resting])).to(120);
      expect(seen).toEqual([[120, true]]);
    } finally {
      window.matchMedia = original;
    }
  });

  it("a 9:16 video in a 1000 px high window gets a 377 px player", () => {
    expect(playerWidth(0.5625, 1440, 1000)).toBe(377);
    expect(playerWidth(16 / 9, 1440, 900)).toBe(757);
    expect(playerWidth(1, 1440, 500)).toBe(400);
  });

  it("the shared playhead notifies only on change", () => {
    const seen: (number | null)[] = [];
    const stop = sharedPlayhead.subscribe((s) => seen.push(s));
    sharedPlayhead.set(2);
    sharedPlayhead.set(2);
    sharedPlayhead.set(null);
    stop();
    sharedPlayhead.play(3);
    expect(seen).toEqual([2, null]);
  });
});

// @vitest-environment jsdom
import { act, useState } from "react";
import { createRoot, type Root } from "react-dom/client";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { Target, TargetMatch } from "../../commands/people";
import { PROGRESS_EVENT } from "../../core/events";
import { installFake, refusal, type FakeBridge } from "../../test/fakeBridge";
import { createAppStores, type AppStores } from "../../stores/app";
import { AppStoresContext } from "../../stores/appStores";
import { FindThemSheetHost } from "./FindThemSheet";

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

let fake: FakeBridge;
let stores: AppStores;
let container: HTMLDivElement;
let root: Root;
let matches: TargetMatch[];
let changed: number;
const target: Target = { id: 4, class: "dog", tS: 12, box: [0, 0, 1, 1], thumb: null, ready: true, shown: 0, matched: 0, onScreenS: 75, spans: [[10, 20]] };

const match = (id: number, round: number, verdict = ""): TargetMatch => ({ id, round, rank: id, tS: id * 10, startS: id * 10, endS: id * 10 + 1, box: [0, 0, 1, 1], thumb: null, verdict });
const text = () => container.textContent ?? "";
const button = (name: string) => Array.from(container.querySelectorAll("button")).find((b) => (b.getAttribute("aria-label") ?? b.textContent) === name);
async function settle() {
  for (let i = 0; i < 4; i++) await act(async () => { await vi.advanceTimersByTimeAsync(50); });
}
/** The picker's side: the target asked for, let go when the sheet closes. */
let ask: (id: number) => void = () => undefined;
/** Whether looks are held, as Set up says it. */
let held = false;
function Host({ targets }: { targets: Target[] }) {
  const [asked, setAsked] = useState<number | null>(null);
  ask = setAsked;
  return (
    <AppStoresContext.Provider value={stores}>
      <FindThemSheetHost targets={targets} asked={asked} held={held} onChanged={() => changed++} onClosed={() => setAsked(null)} />
    </AppStoresContext.Provider>
  );
}
async function open(targets: Target[] = [target]) {
  act(() => root.render(<Host targets={targets} />));
  act(() => ask(4));
  await settle();
}

beforeEach(() => {
  vi.useFakeTimers();
  fake = installFake();
  stores = createAppStores();
  matches = [];
  changed = 0;
  held = false;
  fake.answer("target_matches", () => matches);
  container = document.createElement("div");
  document.body.append(container);
  root = createRoot(container);
});
afterEach(() => {
  act(() => root.unmount());
  stores.run.dispose();
  container.remove();
  vi.useRealTimers();
});

describe("the find sheet", () => {
  it("holds its looks while the engine runs a job that won't give way: the first one starts once it is free, and a refusal's line goes with that job", async () => {
    const hold = async (on: boolean) => {
      held = on;
      act(() => root.render(<Host targets={[target]} />));
      await settle();
    };
    fake.answer("find_matches", () => {
      matches = [1, 2, 3].map((i) => match(i, 1));
      return { ok: true, code: 0, detail: null };
    });
    held = true;
    await open();
    expect(fake.calls.filter((c) => c.command === "find_matches")).toHaveLength(0);
    expect(text()).toContain("Tovu looks as soon as it's free.");
    expect(button("Show 10 more")?.disabled).toBe(true);
    await hold(false);
    expect(fake.calls.filter((c) => c.command === "find_matches")).toHaveLength(1);
    expect(text()).not.toContain("Tovu looks as soon as it's free.");
    await hold(true);
    expect(button("Show 30 more")?.disabled).toBe(true);
    await act(async () => button("Show 30 more")!.click());
    await settle();
    expect(fake.calls.filter((c) => c.command === "find_matches")).toHaveLength(1);
    // A job that began as it was pressed: the refusal is said while that job runs, and goes with it.
    await hold(false);
    fake.fail("find_matches", refusal("busy", "Tovu is already working on something."));
    await act(async () => button("Show 30 more")!.click());
    await settle();
    await hold(true);
    expect(container.querySelector('[role="alert"]')?.textContent).toBe("Tovu is already working on something.");
    await hold(false);
    expect(container.querySelector('[role="alert"]')).toBeNull();
  });


  it("looks at once when there are no matches, and a short look is everyone", async () => {
    fake.answer("find_matches", (args: Record<string, unknown>) => {
      fake.emit(PROGRESS_EVENT, { stage: "match", target_id: 4, round: 1, added: 4 });
      matches = [1, 2, 3, 4].map((i) => match(i, 1));
      expect(args).toEqual({ targetId: 4, count: 10 });
      return { ok: true, code: 0, detail: null };
    });
    await open();
    expect(text()).toContain("Find them");
    expect(text()).toContain("Animal · 0:12");
    expect(text()).toContain("1m 15s on screen");
    // Nobody has answered them yet: they show unticked, and the words ask for ticks.
    expect(text()).toContain("Tick each one that is the animal.");
    expect(Array.from(container.querySelectorAll('[role="checkbox"]'), (c) => c.getAttribute("aria-checked"))).toEqual(["false", "false", "false", "false"]);
    expect(text()).toContain("That's everyone.");
    expect(button("Show 10 more")).toBeUndefined();
    expect(changed).toBe(1);
  });

  it("offers 30 more once the engine has looked, and shows the engine's error line on failure", async () => {
    matches = [match(1, 1, "yes")];
    fake.answer("find_matches", (args: Record<string, unknown>) => {
      expect(args).toEqual({ targetId: 4, count: 30 });
      fake.emit(PROGRESS_EVENT, { stage: "error", message: "The people scan is missing." });
      return { ok: false, code: 1, detail: "exit 1" };
    });
    await open();
    expect(fake.commands()).not.toContain("find_matches");
    await act(async () => button("Show 30 more")!.click());
    await settle();
    expect(container.querySelector('[role="alert"]')?.textContent).toBe("The people scan is missing.");
  });

  it("unticks at once and puts the tick back when the answer does not save", async () => {
    matches = [match(1, 1, "yes"), match(2, 1, "unanswered")];
    fake.fail("set_match_verdict", "Error: That match is gone.");
    await open();
    const first = button("Untick the appearance at 0:10")!;
    await act(async () => first.click());
    await settle();
    expect(fake.calls.find((c) => c.command === "set_match_verdict")?.args).toEqual({ matchId: 1, verdict: "no" });
    expect(button("Untick the appearance at 0:10")?.getAttribute("aria-checked")).toBe("true");
    expect(container.querySelector('[role="alert"]')?.textContent).toBe("That match is gone.");
    fake.answer("set_match_verdict", null);
    await act(async () => button("Tick the appearance at 0:20")!.click());
    await settle();
    expect(button("Untick the appearance at 0:20")).toBeDefined();
    expect(changed).toBe(1);
  });

  it("saves a tick taken off and put back quickly in that order, however the native side would answer them", async () => {
    matches = [match(1, 1, "yes")];
    const saves: (() => void)[] = [];
    fake.answer("set_match_verdict", ({ matchId, verdict }: Record<string, unknown>) =>
      new Promise((resolve) =>
        saves.push(() => {
          matches = matches.map((m) => (m.id === matchId ? { ...m, verdict: verdict as string } : m));
          resolve(null);
        }),
      ));
    await open();
    await act(async () => button("Untick the appearance at 0:10")!.click());
    await act(async () => button("Tick the appearance at 0:10")!.click());
    for (let turn = 0; turn < 6; turn++) await act(async () => { saves.pop()?.(); await vi.advanceTimersByTimeAsync(1); });
    await settle();
    expect(matches[0].verdict).toBe("yes");
    expect(button("Untick the appearance at 0:10")?.getAttribute("aria-checked")).toBe("true");
  });

  // The matches are read again once a look ends; the user can tick while that read is on its way.
  it.each([
    { save: "answered at once", holdSave: false },
    { save: "still on its way", holdSave: true },
  ])("a tick flipped while the matches are read again keeps the user's state, its save $save", async ({ holdSave }) => {
    matches = [match(1, 1, "yes"), match(2, 1, "unanswered")];
    const reads: (() => void)[] = [];
    let holdReads = false;
    fake.answer("target_matches", () => {
      const now = matches;
      return holdReads ? new Promise((resolve) => reads.push(() => resolve(now))) : now;
    });
    fake.answer("find_matches", { ok: true, code: 0, detail: null });
    const saves: (() => void)[] = [];
    fake.answer("set_match_verdict", ({ matchId, verdict }: Record<string, unknown>) => {
      const store = () => void (matches = matches.map((m) => (m.id === matchId ? { ...m, verdict: verdict as string } : m)));
      if (!holdSave) return store();
      return new Promise<null>((resolve) => saves.push(() => resolve(store() ?? null)));
    });
    const tick = () => button("Untick the appearance at 0:10") ?? button("Tick the appearance at 0:10");
    await open();

    holdReads = true;
    await act(async () => button("Show 30 more")!.click());
    await settle();
    expect(reads.length).toBe(1);
    await act(async () => tick()!.click());
    await settle();
    await act(async () => { reads.forEach((release) => release()); await vi.advanceTimersByTimeAsync(1); });
    await settle();
    expect(tick()!.getAttribute("aria-checked")).toBe("false");
    await act(async () => { saves.forEach((release) => release()); await vi.advanceTimersByTimeAsync(1); });
    await settle();
    expect(tick()!.getAttribute("aria-checked")).toBe("false");
    expect(fake.calls.filter((c) => c.command === "set_match_verdict").map((c) => c.args)).toEqual([{ matchId: 1, verdict: "no" }]);

    // A read begun after the save was answered is shown as it reads.
    holdReads = false;
    matches = matches.map((m) => (m.id === 1 ? { ...m, verdict: "yes" } : m));
    await act(async () => button("Show 30 more")!.click());
    await settle();
    expect(tick()!.getAttribute("aria-checked")).toBe("true");
  });

  it("opens only for a known target and closes when it goes away", async () => {
    matches = [match(1, 1)];
    act(() => root.render(<Host targets={[]} />));
    act(() => ask(4));
    await settle();
    expect(container.querySelector('[role="dialog"]')).toBeNull();
    act(() => root.render(<Host targets={[target]} />));
    await settle();
    expect(container.querySelector('[role="dialog"]')).toBeNull();
    await open();
    expect(container.querySelector('[role="dialog"]')).not.toBeNull();
    act(() => root.render(<Host targets={[]} />));
    await settle();
    expect(container.querySelector('[role="dialog"]')).toBeNull();
  });

  it("closes with Done after its closing animation", async () => {
    matches = [match(1, 1)];
    await open();
    await act(async () => button("Done")!.click());
    expect(container.querySelector('[role="dialog"]')).not.toBeNull();
    await act(async () => { await vi.advanceTimersByTimeAsync(220); });
    expect(container.querySelector('[role="dialog"]')).toBeNull();
  });

  it("a look for more on its way when the sheet is closed is still shown on opening it again, and its failure said there", async () => {
    let finish: (outcome: unknown) => void = () => undefined;
    fake.answer("find_matches", () => new Promise((resolve) => (finish = resolve)));
    await open();
    expect(fake.commands().filter((c) => c === "find_matches")).toHaveLength(1);
    act(() => ask(null as unknown as number));
    await settle();
    expect(container.querySelector('[data-sheet="find-them"]')).toBeNull();
    await open();
    expect(text()).toContain("Looking…");
    expect(fake.commands().filter((c) => c === "find_matches")).toHaveLength(1);
    act(() => ask(null as unknown as number));
    await settle();
    await act(async () => { finish({ ok: false, code: 1, detail: "Tovu couldn't look for them." }); await vi.advanceTimersByTimeAsync(1); });
    await open();
    expect(container.querySelector('[role="alert"]')?.textContent).toBe("Tovu couldn't look for them.");
  });
});

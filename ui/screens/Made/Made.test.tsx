// @vitest-environment jsdom
import { act } from "react";
import { createRoot, type Root } from "react-dom/client";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { createAppStores } from "../../stores/app";
import { RunController } from "../../stores/runController";
import { installFake, type FakeBridge } from "../../test/fakeBridge";
import { AppStoresContext } from "../../stores/appStores";
import { highlightKey } from "../../commands/stored";
import { Made, type MadeProps } from "./Made";
import { freshAnswers } from "../../stores/projectAnswers";

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

let fake: FakeBridge;
let container: HTMLDivElement;
let root: Root;
let run: RunController;

const text = () => container.textContent ?? "";
const buttons = () => Array.from(container.querySelectorAll("button"));
const button = (name: string) => buttons().find((b) => b.getAttribute("aria-label") === name || b.textContent === name) as HTMLButtonElement | undefined;
const calls = (command: string) => fake.calls.filter((c) => c.command === command).map((c) => c.args);
async function settle() {
  for (let i = 0; i < 4; i++) await act(async () => { await vi.advanceTimersByTimeAsync(50); });
}
async function click(el: Element | undefined) {
  expect(el).toBeTruthy();
  act(() => (el as HTMLElement).click());
  await settle();
}
function type(element: HTMLInputElement, value: string) {
  const setter = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, "value")!.set!;
  act(() => {
    setter.call(element, value);
    element.dispatchEvent(new Event("input", { bubbles: true }));
  });
}

const cutRow = (runId: number, over: Record<string, unknown> = {}) => ({
  run_id: runId,
  file_hash: "h1",
  name: "trip",
  source_name: "trip.mp4",
  source_file: "/videos/trip.mp4",
  made_at: `2026-12-1${runId} 10:00:00`,
  cut_path: `/out/trip/trip${runId}.mp4`,
  cut_seconds: 70,
  cut_written_ms: runId * 1000,
  still_count: 2,
  poster_path: "/out/trip/Stills/trip_still1.jpg",
  output_dir: "/out/trip",
  present: true,
  forgotten: false,
  ...over,
});

/** Made in fresh stores, with the answers of `command` held, to fail with `sentence` when asked. */
async function mountWithHeldFailure(command: string, sentence: string) {
  let refuse = () => undefined as void;
  fake.answer(command, () => new Promise((_, reject) => (refuse = () => reject(new Error(sentence)))));
  const stores = createAppStores({ run });
  await mount({}, stores);
  return { stores, refuse: () => refuse() };
}

/** Off to Keep before the held answer comes, which fails there (`fail`), and back to Made. */
async function leaveWhileItFails(stores: ReturnType<typeof createAppStores>, fail: () => void) {
  act(() => root.render(<AppStoresContext.Provider value={stores}><p>Keep</p></AppStoresContext.Provider>));
  await act(async () => {
    fail();
    await vi.advanceTimersByTimeAsync(1);
  });
  await mount({}, stores);
}

let rating: number | null;
let reasons: string[];

async function mount(props: Partial<MadeProps> = {}, stores = createAppStores({ run })) {
  const all: MadeProps = { fileHash: "h1", runId: null, hasCut: true, project: "trip", onKeep: vi.fn(), onSetup: vi.fn(), ...props };
  act(() =>
    root.render(
      <AppStoresContext.Provider value={stores}>
        <Made {...all} />
      </AppStoresContext.Provider>,
    ),
  );
  await settle();
  return all;
}

beforeEach(() => {
  vi.useFakeTimers();
  fake = installFake();
  run = new RunController();
  rating = null;
  reasons = [];
  fake.answer("settings", {});
  fake.answer("clips", { clips: [{ startS: 5, endS: 20, title: "Wave", kept: true, saved: { path: "/out/trip/Clips/Wave.mp4", at: "2026-12-14T10:00:00Z", notes: [] } }] });
  fake.answer("results", () => ({
    run_id: 2,
    cut_path: "/out/trip/trip2.mp4",
    output_dir: "/out/trip",
    needs_recut: true,
    asked_seconds: 90,
    chose_seconds: 70,
    stills_asked: 2,
    stills: [{ path: "/out/trip/Stills/trip_still1.jpg", kept: true, time: 3 }],
    user_rating: rating,
    user_reasons: reasons,
  }));
  fake.answer("cuts_made", [cutRow(2), cutRow(1, { present: false })]);
  fake.answer("rate_run", (args: { rating: number | null; reasons: string[] }) => {
    rating = args.rating;
    reasons = args.reasons;
    return null;
  });
  container = document.createElement("div");
  document.body.append(container);
  root = createRoot(container);
});
afterEach(() => {
  act(() => root.unmount());
  container.remove();
  run.dispose();
  vi.useRealTimers();
});

describe("the Made screen", () => {
  it("reads the highlight once an edit on its way in the editor is written: +1s, then Made at once", async () => {
    const results = fake.answers.get("results")!;
    let trimmed = false;
    fake.answer("results", (a: Record<string, unknown>) => ({ ...(results(a) as object), needs_recut: trimmed }));
    const stores = createAppStores({ run });
    let writeTrim!: () => void;
    const trim = stores.lines.of(highlightKey("h1")).save(() => new Promise((resolve) => (writeTrim = () => resolve((trimmed = true)))));
    await mount({}, stores);
    expect(fake.commands()).not.toContain("results");
    await act(async () => {
      writeTrim();
      await trim;
    });
    await settle();
    expect(container.textContent).toContain("The highlight has changes that are not made yet.");
  });

  it("shows all of the highlight from the run that wrote it after a newer run of stills alone: its note, its card and its rating", async () => {
    const highlight = fake.answers.get("results")!;
    fake.answer("results", (a: { runId: number | null }) =>
      a.runId === 2
        ? { ...(highlight(a) as object), cut_run_id: 2, user_rating: rating ?? 4, user_reasons: reasons }
        : { run_id: 3, cut_path: null, cut_run_id: 2, output_dir: "/out/trip", needs_recut: false, asked_seconds: null, chose_seconds: 0, stills_asked: 12, stills_run_id: 3,
            stills: [{ path: "/out/trip/Stills/b1.jpg", kept: true, time: 3 }], user_rating: null, user_reasons: [] });
    fake.answer("cuts_made", [cutRow(3, { cut_path: null, cut_seconds: 0, made_at: "2026-12-19 10:00:00" }), cutRow(2)]);
    const props = await mount();
    expect(text()).toContain("The highlight has changes that are not made yet. This is the highlight as it was last made.");
    expect(text()).toContain("Shorter than the 1:30 asked for.");
    expect(container.querySelector('[data-testid="rating-card"] > button')?.textContent).toBe("Mostly right");
    expect(container.querySelector('[data-tile="cut:2"] [data-testid="tile-meta"]')?.textContent).toContain("Rename");
    await click(button("Mostly right"));
    await click(button("5 out of 5: Nailed it"));
    expect(calls("rate_run")).toEqual([{ runId: 2, rating: 5, reasons: [] }]);
    expect(container.querySelector('[data-testid="rating-card"] > button')?.textContent).toBe("Nailed it");
    await click(button("Make it again on Keep"));
    expect(props.onKeep).toHaveBeenCalled();
  });

  it("says how many stills the run that made them asked for after a newer remake of the highlight alone", async () => {
    const older = fake.answers.get("results")!;
    fake.answer("results", (a: { runId: number | null }) =>
      a.runId === 2
        ? { ...(older(a) as object), stills_run_id: 2, cut_run_id: 3 }
        : { ...(older(a) as object), run_id: 3, cut_path: "/out/trip/trip3.mp4", needs_recut: false, stills_asked: 0, stills_run_id: 2, cut_run_id: 3 });
    fake.answer("cuts_made", [cutRow(3, { still_count: 0, made_at: "2026-12-19 10:00:00" }), cutRow(2)]);
    await mount();
    expect(text()).toContain("1 of 2 stills; the rest weren't sharp enough.");
    expect(text()).toContain("Shorter than the 1:30 asked for.");
  });

  it("shows every made thing with its notes, and goes back to Keep to make it again", async () => {
    const props = await mount();
    expect(calls("results")).toEqual([{ fileHash: "h1", runId: null }]);
    expect(container.querySelector('[data-testid="made-heading"]')?.textContent).toBe("Made 5");
    expect(Array.from(container.querySelectorAll("[data-tile]")).map((t) => t.getAttribute("data-tile"))).toEqual(["clip:h1:5-20", "cut:2", "stills:2", "cut:1", "stills:1"]);
    expect(text()).toContain("Shorter than the 1:30 asked for. Mark more moments in Keep to lengthen it.");
    expect(text()).toContain("1 of 2 stills; the rest weren't sharp enough.");
    expect(text()).toContain("1:10 · File missing");
    await click(button("Make it again on Keep"));
    expect(props.onKeep).toHaveBeenCalled();
  });

  it("shows a made clip in the shape picked for this video, on Set up or Keep, over the clip style's", async () => {
    const stores = createAppStores({ run });
    stores.answers.save("h1", { ...freshAnswers(null), make: "clips", shape: "1:1" });
    await mount({}, stores);
    const meta = () => container.querySelector('[data-tile="clip:h1:5-20"] [data-testid="tile-meta"]')?.textContent ?? "";
    expect(meta()).toMatch(/^1:1 · /);
    act(() => stores.answers.change("h1", { shape: "16:9" }));
    await settle();
    expect(meta()).toMatch(/^16:9 · /);
  });

  it("renames the current highlight, and shows a failed rename under it", async () => {
    fake.answer("rename_cut", "Beach day");
    await mount();
    // Only the current run's highlight offers a new name.
    expect(buttons().filter((b) => b.textContent === "Rename")).toHaveLength(1);
    await click(button("Rename"));
    const input = container.querySelector<HTMLInputElement>('input[aria-label="The highlight\'s name"]')!;
    type(input, "Beach day");
    act(() => input.dispatchEvent(new KeyboardEvent("keydown", { key: "Enter", bubbles: true })));
    await settle();
    expect(calls("rename_cut")).toEqual([{ fileHash: "h1", name: "Beach day", runId: 2 }]);
    expect(calls("results")).toHaveLength(2);

    fake.fail("rename_cut", "Error: A file of that name is already there.");
    await click(button("Rename"));
    const again = container.querySelector<HTMLInputElement>('input[aria-label="The highlight\'s name"]')!;
    type(again, "Other");
    act(() => again.dispatchEvent(new KeyboardEvent("keydown", { key: "Enter", bubbles: true })));
    await settle();
    // The native sentence alone, without the words the home puts round its own renames.
    expect(container.querySelector('[data-tile="cut:2"] [role="alert"]')?.textContent).toBe("A file of that name is already there.");

    // Escape, or an empty name, leaves it as it was.
    await click(button("Rename"));
    const third = container.querySelector<HTMLInputElement>('input[aria-label="The highlight\'s name"]')!;
    type(third, "Never");
    act(() => third.dispatchEvent(new KeyboardEvent("keydown", { key: "Escape", bubbles: true })));
    await settle();
    expect(calls("rename_cut")).toHaveLength(2);
  });

  it("holds Rename while the engine runs a job it may not interrupt, of this video or another, and offers it again once it ends", async () => {
    await mount();
    const rename = () => button("Rename");
    expect(rename()?.disabled).toBe(false);
    for (const hash of ["h9", "h1"]) {
      await act(async () => fake.emit("tovu://engine", { running: true, yieldable: false, background: false, file_hash: hash }));
      await settle();
      expect(rename()?.disabled).toBe(true);
      expect(rename()?.title).toBe("Tovu is busy");
      await click(rename());
      expect(container.querySelector('input[aria-label="The highlight\'s name"]')).toBeNull();
      await act(async () => fake.emit("tovu://engine", { running: false }));
      await settle();
      expect(rename()?.disabled).toBe(false);
    }
    // A job that gives way, or one in the background, holds nothing: the rename goes ahead.
    await act(async () => fake.emit("tovu://engine", { running: true, yieldable: true, background: false, file_hash: "h9" }));
    await settle();
    expect(rename()?.disabled).toBe(false);
    expect(calls("rename_cut")).toEqual([]);
  });

  it("says a rename that failed after the user left Made when they come back, and only once", async () => {
    const { stores, refuse } = await mountWithHeldFailure("rename_cut", "A file of that name is already there.");
    await click(button("Rename"));
    const input = container.querySelector<HTMLInputElement>('input[aria-label="The highlight\'s name"]')!;
    type(input, "Beach day");
    act(() => input.dispatchEvent(new KeyboardEvent("keydown", { key: "Enter", bubbles: true })));
    await settle();
    await leaveWhileItFails(stores, refuse);
    expect(container.querySelector('[data-tile="cut:2"] [role="alert"]')?.textContent).toBe("A file of that name is already there.");
    await leaveWhileItFails(stores, () => undefined);
    expect(container.querySelector('[data-tile="cut:2"] [role="alert"]')).toBeNull();
  });

  it("says a rating that failed after the user left Made when they come back, over the rating stored", async () => {
    const { stores, refuse } = await mountWithHeldFailure("rate_run", "database is locked");
    await click(button("How did Tovu do?"));
    await click(button("5 out of 5: Nailed it"));
    await leaveWhileItFails(stores, refuse);
    expect(container.querySelector('[data-testid="rating-card"] > button')?.textContent).toBe("How did Tovu do?");
    expect(container.querySelector('[data-testid="rating-card"] [role="status"]')?.textContent).toBe("That did not save. Press it again?");
  });

  it("rates the run, keeps reasons on the same side, clears them across, and undoes", async () => {
    await mount();
    await click(button("How did Tovu do?"));
    expect(text()).toContain("One press, about this highlight. It is saved on this computer.");
    await click(button("5 out of 5: Nailed it"));
    await click(button("Right length"));
    await click(button("4 out of 5: Mostly right"));
    await click(button("4 out of 5: Mostly right"));
    await click(button("2 out of 5: A few good ones"));
    expect(calls("rate_run")).toEqual([
      { runId: 2, rating: 5, reasons: [] },
      { runId: 2, rating: 5, reasons: ["right_length"] },
      { runId: 2, rating: 4, reasons: ["right_length"] },
      { runId: 2, rating: 2, reasons: [] },
    ]);
    expect(text()).toContain("Thanks. Saved on this computer.");
    expect(text()).toContain("What went wrong?");
    await click(button("Undo"));
    expect(calls("rate_run").slice(-1)[0]).toEqual({ runId: 2, rating: null, reasons: [] });
    expect(text()).toContain("Click a bar to rate");

    fake.fail("rate_run", "Error: database is locked");
    await click(button("3 out of 5: About half right"));
    expect(text()).toContain("That did not save. Press it again?");

    // A press outside closes the pop-up; a press on the card's own button toggles it.
    const popup = () => container.querySelector('[role="radiogroup"]');
    act(() => document.body.dispatchEvent(new Event("pointerdown", { bubbles: true })));
    expect(popup()).toBeNull();
    const card = container.querySelector('[data-testid="rating-card"] > button')!;
    await click(card);
    expect(popup()).not.toBeNull();
    act(() => card.dispatchEvent(new Event("pointerdown", { bubbles: true })));
    await click(card);
    expect(popup()).toBeNull();
  });

  it("shows the newest rating when an older reading of the results answers last, and builds the next save on it", async () => {
    await mount();
    const results = fake.answers.get("results")!;
    const held: (() => void)[] = [];
    fake.answer("results", (args: Record<string, unknown>) => {
      const answer = results(args);
      return new Promise((resolve) => held.push(() => resolve(answer)));
    });
    await click(button("How did Tovu do?"));
    await click(button("2 out of 5: A few good ones"));
    await click(button("5 out of 5: Nailed it"));
    for (let turn = 0; turn < 10; turn++) await act(async () => { held.pop()?.(); await vi.advanceTimersByTimeAsync(1); });
    expect(container.querySelector('[data-testid="rating-card"] > button')?.textContent).toBe("Nailed it");
    await click(button("Right length"));
    expect(calls("rate_run").slice(-1)[0]).toEqual({ runId: 2, rating: 5, reasons: ["right_length"] });
  });

  it("rates the run shown: another run chosen while a rating is on its way starts from its own", async () => {
    const results = fake.answers.get("results")!;
    fake.answer("results", (args: { runId: number | null }) => ({ ...(results(args) as object), run_id: args.runId ?? 2, user_rating: args.runId === 1 ? null : rating }));
    const written = fake.answers.get("rate_run")!;
    const held: (() => void)[] = [];
    fake.answer("rate_run", (args: Record<string, unknown>) => new Promise((resolve) => held.push(() => resolve(written(args)))));
    await mount();
    await click(button("How did Tovu do?"));
    await click(button("5 out of 5: Nailed it"));
    await click(button("Right length"));
    await mount({ runId: 1 });
    expect(container.querySelector('[data-testid="rating-card"] > button')?.textContent).toBe("How did Tovu do?");
    await click(button("How did Tovu do?"));
    await click(button("4 out of 5: Mostly right"));
    while (held.length) await act(async () => { held.shift()!(); await vi.advanceTimersByTimeAsync(1); });
    // Each run's saves in the order asked; the two runs' go out side by side.
    expect(calls("rate_run").filter((c) => c.runId === 2)).toEqual([{ runId: 2, rating: 5, reasons: [] }, { runId: 2, rating: 5, reasons: ["right_length"] }]);
    expect(calls("rate_run").filter((c) => c.runId === 1)).toEqual([{ runId: 1, rating: 4, reasons: [] }]);
  });

  it("opens the viewer on a tile with the files that are there as its neighbours", async () => {
    await mount();
    await click(button("Play Highlight"));
    const dialog = () => container.querySelector('[role="dialog"]');
    expect(dialog()?.getAttribute("aria-label")).toBe("Cut: Highlight");
    expect(button("Open project")).toBeUndefined();
    await click(button("The next one"));
    expect(dialog()?.getAttribute("aria-label")).toBe("Set of stills: 1 still");
    await click(button("The next one"));
    // The missing highlight is left out.
    expect(dialog()?.getAttribute("aria-label")).toBe("Set of stills: 2 stills");
    expect(button("The next one")).toBeUndefined();
  });

  it("hands Post the item the viewer shows, or none from \"Post these\"", async () => {
    const onPost = vi.fn();
    await mount({ onPost });
    await click(button("Post these"));
    expect(onPost).toHaveBeenLastCalledWith();
    await click(button("Play Highlight"));
    await click(button("Post"));
    expect(onPost).toHaveBeenLastCalledWith("cut:2");
  });

  it("without a highlight shows only the made clips, or the way to Set up", async () => {
    fake.answer("clips", null);
    const props = await mount({ hasCut: false });
    expect(calls("results")).toEqual([]);
    expect(text()).toContain("Nothing made yet");
    await click(button("Go to Set up"));
    expect(props.onSetup).toHaveBeenCalled();
  });
});

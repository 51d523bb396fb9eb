// @vitest-environment jsdom
import { act } from "react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { GalleryTile, PeopleScan, Target } from "../../commands/people";
import { useStore } from "../../core/hooks";
import { installFake, refusal, type FakeBridge } from "../../test/fakeBridge";
import { mountEachTest, page, render } from "../../test/widget";
import { namesKey } from "./people";
import { castView, PeopleCast, usePeopleCast } from "./peopleCast";
import { PeoplePicker } from "./PeoplePicker";

let fake: FakeBridge;
let cast: PeopleCast;
let scan: PeopleScan;
let targets: Target[];
let gallery: GalleryTile[];

const tile = (extra: Partial<GalleryTile> = {}): GalleryTile => ({
  memberHash: "m1", tracklet: 1, class: "person", boxId: 10, tS: 5, seconds: 1, heightPx: 100, thumb: null, picked: null, ...extra,
});
const target = (id: number): Target => ({ id, class: "person", tS: 5, box: [0, 0, 1, 1], thumb: null, ready: true, shown: 0, matched: 0, onScreenS: 2, spans: [[4, 6]] });

function Picker() {
  const view = castView(useStore(cast));
  return (
    <PeoplePicker cast={cast} view={view} featuring="mostly" onFeaturing={() => undefined} onShow={() => undefined} noPeople={false}
      onNoPeople={() => undefined} arrow={null} onArrow={() => undefined} arrowNote={null} />
  );
}

const nameField = () => page().querySelector<HTMLInputElement>('[data-widget="people-picker"] li input');
const settle = () => act(async () => { await vi.advanceTimersByTimeAsync(1); });

function typeName(text: string) {
  act(() => {
    const input = nameField()!;
    Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, "value")!.set!.call(input, text);
    input.dispatchEvent(new Event("input", { bubbles: true }));
  });
}

mountEachTest();
beforeEach(() => {
  vi.useFakeTimers();
  localStorage.clear();
  fake = installFake();
  scan = { state: "done", scanned: 1 };
  targets = [];
  gallery = [];
  fake.answer("people_scan", () => scan);
  fake.answer("targets", () => targets);
  fake.answer("people_gallery", () => gallery);
  fake.answer("find_matches", { ok: true, code: 0, detail: null });
});
afterEach(() => {
  cast.dispose();
  vi.useRealTimers();
});

describe("a name being typed", () => {
  it.each([
    {
      when: "while the person's pick is on its way, when the pick lands",
      before: () => (gallery = [tile()]),
      during: async () => {
        let added: (id: number) => void = () => undefined;
        fake.answer("add_target", () => new Promise<number>((resolve) => (added = resolve)));
        await act(async () => page().querySelector<HTMLElement>('[role="checkbox"]')!.click());
        return async () => {
          targets = [target(7)];
          gallery = [tile({ picked: 7 })];
          await act(async () => added(7));
        };
      },
    },
    {
      when: "in a pick, when a later gallery brings the pick's tile",
      before: () => {
        scan = { state: "embedding", scanned: 0.5 };
        targets = [target(7)];
      },
      during: async () => async () => {
        gallery = [tile({ picked: 7 })];
        scan = { state: "done", scanned: 1 };
        await act(async () => { await vi.advanceTimersByTimeAsync(3000); });
      },
    },
  ])("$when stays in its field and is saved for the person", async ({ before, during }) => {
    before();
    cast = new PeopleCast("h1", ["/v/a.mp4"], () => false);
    cast.open();
    await render(<Picker />);
    await settle();
    const land = await during();
    await act(async () => page().querySelector<HTMLElement>('button[title="Give them a name"]')!.click());
    typeName("Ad");
    await land();
    await settle();
    expect(page().querySelector('li[data-picked="true"]')).not.toBeNull();
    expect(nameField()?.value).toBe("Ad");
    typeName("Ada");
    await act(async () => nameField()!.blur());
    expect(JSON.parse(localStorage.getItem(namesKey("h1"))!)).toEqual({ t7: "Ada" });
    expect(page().querySelector('[role="checkbox"]')!.getAttribute("aria-label")).toBe("Ada");
  });
});

describe("a pick's first look for the person refused", () => {
  const BUSY = "Tovu is already working on something.";
  let held: boolean;
  // The cast as Set up keeps it, drawn again as the engine's word changes.
  function SetUpsPicker(_: { moment: number }) {
    const { cast: kept, view } = usePeopleCast("h1", ["/v/a.mp4"], () => held);
    cast = kept;
    return (
      <PeoplePicker cast={kept} view={view} featuring="mostly" onFeaturing={() => undefined} onShow={() => undefined} noPeople={false}
        onNoPeople={() => undefined} arrow={null} onArrow={() => undefined} arrowNote={null} />
    );
  }
  const alert = () => page().querySelector('[data-widget="people-picker"] [role="alert"]')?.textContent ?? null;

  it.each([
    { what: "as busy goes once the job that held the engine ends", failure: refusal("busy", BUSY), after: null },
    { what: "for another reason stays", failure: new Error("Tovu couldn't find this one's other appearances."), after: "Tovu couldn't find this one's other appearances." },
  ])("$what", async ({ failure, after }) => {
    held = false;
    gallery = [tile()];
    fake.answer("add_target", () => ((targets = [target(7)]), 7));
    fake.answer("find_matches", () => { throw failure; });
    await render(<SetUpsPicker moment={0} />);
    await settle();
    await act(async () => page().querySelector<HTMLElement>('[role="checkbox"]')!.click());
    await settle();
    expect(alert()).toBe(failure.message);
    held = true;
    await render(<SetUpsPicker moment={1} />);
    expect(alert()).toBe(failure.message);
    held = false;
    await render(<SetUpsPicker moment={2} />);
    expect(alert()).toBe(after);
  });
});

// @vitest-environment jsdom
import { beforeEach, describe, expect, it, vi } from "vitest";
import { installFake, refusal, type FakeBridge } from "../test/fakeBridge";
import { initialRunState } from "./runController";
import { countsOf, faceFor, NO_COUNTS, openingErrorText, reelName } from "./projectRules";
import { ClipsStores } from "./clips";

let fake: FakeBridge;
const clipsFile = (fileHash: string) => new ClipsStores().read(fileHash);
beforeEach(() => {
  localStorage.clear();
  fake = installFake();
});

const timeline = (runId: number | null, selected: boolean) => ({ run_id: runId, segments: [{ selected }] });

describe("faceFor", () => {
  it.each([
    ["one found clip, even with a highlight", timeline(3, true), { clips: [{}] }, false, "clips"],
    ["a selected run, Made opened before", timeline(3, true), null, true, "results"],
    ["a selected run, Made never opened", timeline(3, true), { clips: [] }, false, "clips"],
    ["a run with nothing selected", timeline(3, false), null, true, "setup"],
    ["nothing yet", timeline(null, false), null, false, "setup"],
  ])("%s", async (_name, tl, clips, madeOpened, face) => {
    fake.answer("timeline", tl);
    if (clips) fake.answer("clips", clips);
    if (madeOpened) localStorage.setItem("tovu-one-made-opened:h", "1");
    expect((await faceFor("h", { clipJob: null, run: initialRunState() }, clipsFile)).face).toBe(face);
  });

  it("a video whose run or clip job is going opens on Keep", async () => {
    fake.fail("timeline", "no").fail("clips", "no");
    const run = { ...initialRunState(), running: true, job: { id: 1, fileHash: "h", sourcePath: "/v", summary: "" } };
    expect((await faceFor("h", { clipJob: null, run }, clipsFile)).face).toBe("clips");
    expect((await faceFor("other", { clipJob: null, run }, clipsFile)).face).toBe("setup");
  });
});

it("counts found, kept, made and posted clips", () => {
  expect(countsOf([{ kept: true }, { saved: { path: "/c.mp4" } }, { post: { posted: { tiktok: "x" } } }, { post: { posted: {} } }])).toEqual({
    found: 4, kept: 1, made: 1, posted: 1,
  });
  expect(countsOf(null)).toEqual(NO_COUNTS);
});

it.each<[unknown, string]>([
  [refusal("unreadable", "That file could not be read. (moov atom not found)"), "Tovu couldn't open that video. It may be damaged, or still copying — try it again once it's whole."],
  ["That isn't a video Tovu knows.", "Tovu couldn't open that. That isn't a video Tovu knows."],
  // The page goes by the kind, not by the words.
  ["That file could not be read. (moov atom not found)", "Tovu couldn't open that. That file could not be read. (moov atom not found)"],
])("opening error for %s", (failure, text) => {
  vi.spyOn(console, "warn").mockImplementation(() => undefined);
  expect(openingErrorText(failure)).toBe(text);
});

it.each([
  [[], "Reel"],
  [[{ name: "Day one.mp4" }], "Day one"],
  [[{ name: "Day one.mp4" }, { name: "b.mp4" }, { name: "c.mp4" }], "Day one +2"],
])("reel name of %o is %s", (clips, name) => expect(reelName(clips)).toBe(name));

import { beforeEach, describe, expect, it } from "vitest";
import { DRAG_DROP_EVENT, DRAG_ENTER_EVENT, listenDrops, listenProgress, PROGRESS_EVENT, readMoments, type DropMessage } from "./events";
import { assetUrl, cssUrl, pickFolder, pickVideoFiles } from "./files";
import { flush, installFake, type FakeBridge } from "../test/fakeBridge";

let fake: FakeBridge;
beforeEach(() => {
  fake = installFake();
});

describe("listeners", () => {
  it("stopping before the shell confirms leaves no listener behind", async () => {
    let open!: () => void;
    fake.listenGate = new Promise((resolve) => (open = resolve));
    const seen: unknown[] = [];
    const stop = listenProgress((e) => seen.push(e));
    stop();
    open();
    await flush();
    expect(fake.listenerCount(PROGRESS_EVENT)).toBe(0);
    fake.emit(PROGRESS_EVENT, { stage: "probe" });
    expect(seen).toEqual([]);
  });

  it("hands progress lines over until stopped", async () => {
    const seen: string[] = [];
    const stop = listenProgress((e) => seen.push(e.stage));
    await flush();
    fake.emit(PROGRESS_EVENT, { stage: "probe", fraction: 0.5 });
    fake.emit(PROGRESS_EVENT, "not an event");
    stop();
    fake.emit(PROGRESS_EVENT, { stage: "analyse" });
    expect(seen).toEqual(["probe"]);
    expect(fake.listenerCount(PROGRESS_EVENT)).toBe(0);
  });

  it("turns the three drop events into messages and stops them together", async () => {
    const seen: DropMessage[] = [];
    const stop = listenDrops((m) => seen.push(m));
    await flush();
    fake.emit(DRAG_ENTER_EVENT, null);
    fake.emit(DRAG_DROP_EVENT, { paths: ["/a.mp4", 3] });
    fake.emit(DRAG_DROP_EVENT, {});
    stop();
    fake.emit(DRAG_ENTER_EVENT, null);
    expect(seen).toEqual([{ kind: "over" }, { kind: "drop", paths: ["/a.mp4"] }, { kind: "drop", paths: [] }]);
  });
});

it("reads moments, skipping bad elements and blank titles", () => {
  expect(
    readMoments([
      { title: "  Goal ", start_s: 1, end_s: 2 },
      { title: "   ", start_s: 3, end_s: 4 },
      { title: 7, start_s: 5, end_s: 6 },
      { title: "no end", start_s: 5 },
      "text",
      null,
    ]),
  ).toEqual([
    { title: "Goal", startS: 1, endS: 2 },
    { title: null, startS: 3, endS: 4 },
    { title: null, startS: 5, endS: 6 },
  ]);
  expect(readMoments({ not: "a list" })).toBeNull();
});

describe("files", () => {
  it("asset addresses carry an optional version", () => {
    expect(assetUrl("/m/a b.jpg")).toBe("app://tovu/local/m/a%20b.jpg");
    expect(assetUrl("/m/a.jpg", 3)).toBe("app://tovu/local/m/a.jpg?v=3");
    expect(assetUrl(null)).toBeUndefined();
    expect(cssUrl(undefined)).toBeUndefined();
  });

  it("pickers filter videos and turn single answers into lists", async () => {
    fake.dialogAnswer = "/v/one.mp4";
    expect(await pickVideoFiles()).toEqual(["/v/one.mp4"]);
    expect(fake.dialogs[0].filters?.[0].name).toBe("Video");
    fake.dialogAnswer = null;
    expect(await pickVideoFiles()).toEqual([]);
    fake.dialogAnswer = "/folder";
    expect(await pickFolder("/start")).toBe("/folder");
    expect(fake.dialogs[2]).toEqual({ directory: true, multiple: false, defaultPath: "/start" });
  });
});

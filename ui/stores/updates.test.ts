// @vitest-environment jsdom
import { beforeEach, describe, expect, it } from "vitest";
import { installFake, refusal, type FakeBridge } from "../test/fakeBridge";
import { Store } from "./store";
import { checkNow, installUpdate, progressFraction, releaseLines, startupCheck, type UpdateState } from "./updates";
import { updateWith } from "../test/views";

let fake: FakeBridge;
let store: Store<UpdateState>;
beforeEach(() => {
  fake = installFake();
  store = new Store<UpdateState>({ kind: "idle" });
});

describe("update state", () => {
  it.each([
    [{ kind: "installing" }, 1],
    [{ kind: "downloading", done: 50, total: 200 }, 0.25],
    [{ kind: "downloading", done: 500, total: 200 }, 1],
    [{ kind: "downloading", done: 50, total: null }, null],
    [{ kind: "current" }, null],
  ] as [UpdateState, number | null][])("%j is %s done", (state, fraction) => {
    expect(progressFraction(state)).toBe(fraction);
  });

  it("reads the release text as lines without bullets or blanks", () => {
    expect(releaseLines("- Faster\r\n\n * Steadier  \n•Calmer\n   ")).toEqual(["Faster", "Steadier", "Calmer"]);
    expect(releaseLines(undefined)).toEqual([]);
  });
});

describe("checking", () => {
  it("checks now without a time limit: found, or up to date", async () => {
    fake.answerBuiltin("updater.check", { version: "0.4.0", body: "New" });
    await checkNow(store);
    expect(fake.builtinCalls[0].args).toEqual({});
    expect(store.get()).toEqual({ kind: "found", update: { version: "0.4.0", body: "New" } });
    fake.answerBuiltin("updater.check", null);
    await checkNow(store);
    expect(store.get()).toEqual({ kind: "current" });
  });

  it("calls only a build without an updater unavailable; a missing feed is a failure", async () => {
    await checkNow(store);
    expect(store.get()).toEqual({ kind: "unavailable" });
    fake.answerBuiltin("updater.check", () => {
      throw refusal("not_allowed", "This build of Tovu has no updater: it was built without a key to check updates with.");
    });
    await checkNow(store);
    expect(store.get()).toEqual({ kind: "unavailable" });
    fake.answerBuiltin("updater.check", () => {
      throw "The update server has no update feed for this app.";
    });
    await checkNow(store);
    expect(store.get()).toEqual({ kind: "failed", message: "The update server has no update feed for this app.", during: "check" });
    fake.answerBuiltin("updater.check", () => {
      throw "Error: feed not found";
    });
    await checkNow(store);
    expect(store.get()).toEqual({ kind: "failed", message: "feed not found", during: "check" });
  });

  it("looks at start within ten seconds, and a failure there is no update", async () => {
    fake.answerBuiltin("updater.check", { version: "0.4.0" });
    expect(await startupCheck()).toEqual({ version: "0.4.0" });
    expect(fake.builtinCalls[0].args).toEqual({ timeout: 10000 });
    fake.answerBuiltin("updater.check", () => {
      throw "The update server could not be reached.";
    });
    expect(await startupCheck()).toBeNull();
  });
});

describe("download and install", () => {
  it("follows the download, installs, then restarts", async () => {
    const seen: UpdateState[] = [];
    store.subscribe(() => seen.push(store.get()));
    fake.answerBuiltin("process.restart", null);
    fake.answerBuiltin("updater.download_and_install", () => {
      fake.emit("tovu:update-download", { event: "Started", data: { contentLength: 100 } });
      fake.emit("tovu:update-download", { event: "Progress", data: { chunkLength: 40 } });
      fake.emit("tovu:update-download", { event: "Progress", data: { chunkLength: 60 } });
      fake.emit("tovu:update-download", { event: "Finished" });
      return null;
    });
    expect(await installUpdate(updateWith({ version: "0.4.0" }), store)).toBe(true);
    expect(seen).toEqual([
      { kind: "downloading", done: 0, total: null },
      { kind: "downloading", done: 0, total: 100 },
      { kind: "downloading", done: 40, total: 100 },
      { kind: "downloading", done: 100, total: 100 },
      { kind: "installing" },
    ]);
    expect(fake.builtinCalls.map((c) => c.operation)).toEqual(["updater.download_and_install", "process.restart"]);
    expect(fake.listenerCount("tovu:update-download")).toBe(0);
  });

  it("keeps an unknown size unknown, does not restart a preview, and ends a refusal in failed", async () => {
    fake.answerBuiltin("updater.download_and_install", () => {
      fake.emit("tovu:update-download", { event: "Started", data: { contentLength: null } });
      fake.emit("tovu:update-download", { event: "Progress", data: { chunkLength: 7 } });
      expect(store.get()).toEqual({ kind: "downloading", done: 7, total: null });
      return null;
    });
    expect(await installUpdate(updateWith({ version: "0.4.0", preview: true }), store)).toBe(true);
    expect(fake.builtinCalls.map((c) => c.operation)).toEqual(["updater.download_and_install"]);

    fake.answerBuiltin("updater.download_and_install", () => {
      throw "The update is signed with a key this app does not trust.";
    });
    expect(await installUpdate(updateWith({ version: "0.4.0" }), store)).toBe(false);
    expect(store.get()).toEqual({ kind: "failed", message: "The update is signed with a key this app does not trust.", during: "install" });
    expect(fake.builtinCalls.filter((c) => c.operation === "process.restart")).toHaveLength(0);
  });
});

import { beforeEach, describe, expect, it } from "vitest";
import { installFake, type FakeBridge } from "../test/fakeBridge";
import { SettingsStore } from "./settings";

let fake: FakeBridge;
beforeEach(() => {
  fake = installFake();
});

const wait = (ms: number) => new Promise((resolve) => setTimeout(resolve, ms));

describe("saving preferences", () => {
  it("two quick saves leave the latest value, even when the first would finish last", async () => {
    // The stand-in writes its file when a save finishes; the first save is the slow one.
    let file: Record<string, unknown> = {};
    let calls = 0;
    fake.answer("set_preferences", async (args: Record<string, unknown>) => {
      calls += 1;
      if (calls === 1) await wait(30);
      file = { ...file, ...args };
      return { use_api: file.useApi };
    });
    const store = new SettingsStore();
    const first = store.savePreferences({ useApi: true });
    const second = store.savePreferences({ useApi: false });
    await Promise.all([first, second]);
    expect(file.useApi).toBe(false);
    expect(store.get()).toEqual({ useApi: false });
  });

  it("a failed save is the caller's and does not stop the next one", async () => {
    fake.fail("set_preferences", "The settings file is read-only.");
    const store = new SettingsStore();
    await expect(store.savePreferences({ hwaccel: true })).rejects.toThrow("The settings file is read-only.");
    fake.answer("set_preferences", { hwaccel: false });
    await expect(store.savePreferences({ hwaccel: false })).resolves.toEqual({ hwaccel: false });
    expect(store.get()).toEqual({ hwaccel: false });
  });
});

describe("reading again", () => {
  it("keeps the settings shown when the read fails, and a save asked meanwhile wins", async () => {
    const store = new SettingsStore();
    fake.answer("set_preferences", { show_recents: false });
    await store.savePreferences({ showRecents: false });
    fake.fail("settings", "The settings file could not be read.");
    await store.reread();
    expect(store.get()).toEqual({ showRecents: false });

    // The read was answered with the file as it was before the save that followed it.
    fake.answer("settings", async () => {
      await wait(20);
      return { show_recents: false };
    });
    fake.answer("set_preferences", { show_recents: true });
    const read = store.reread();
    await store.savePreferences({ showRecents: true });
    await read;
    expect(store.get()).toEqual({ showRecents: true });
  });
});

describe("sending a change", () => {
  it("sends one kind one at a time; only the latest's answer shows, and a read asked before them does not win", async () => {
    const store = new SettingsStore();
    const answers: ((view: unknown) => void)[] = [];
    const send = (kind: string) => store.send(kind, () => new Promise((resolve) => answers.push(resolve as (view: unknown) => void)) as never);
    fake.answer("settings", async () => {
      await wait(10);
      return { default_pace: "before" };
    });
    const read = store.reread();
    const first = send("clip-style");
    const second = send("clip-style");
    await wait(0);
    expect(answers).toHaveLength(1);
    answers[0]({ defaultPace: "first" });
    expect(await first).toBeNull();
    expect(answers).toHaveLength(2);
    answers[1]({ defaultPace: "second" });
    expect(await second).toEqual({ defaultPace: "second" });
    await read;
    expect(store.get()).toEqual({ defaultPace: "second" });
  });

  it("takes from a preferences answer only the preferences when a change of another kind was asked after it", async () => {
    const store = new SettingsStore();
    let answerPreferences: (view: unknown) => void = () => undefined;
    fake.answer("set_preferences", () => new Promise((resolve) => (answerPreferences = resolve)));
    const saving = store.savePreferences({ makeAhead: false });
    await wait(0);
    await store.send("brand-kits", async () => ({ brandKitName: "Studio", makeAhead: true }) as never);
    // Written before the kits: it holds the old name.
    answerPreferences({ brand_kit_name: "Me", make_ahead: false });
    await saving;
    expect(store.get()).toMatchObject({ brandKitName: "Studio", makeAhead: false });
  });
});

describe("the first read", () => {
  it("answered after a save, leaves the save's part shown", async () => {
    const store = new SettingsStore();
    let release!: () => void;
    fake.answer("settings", () => new Promise((r) => (release = () => r({ make_ahead: true, show_recents: true }))));
    const start = store.load();
    fake.answer("set_preferences", { make_ahead: false, show_recents: true });
    await store.savePreferences({ makeAhead: false });
    release();
    await start;
    expect(store.get()).toMatchObject({ makeAhead: false });
  });
});

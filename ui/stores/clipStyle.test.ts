import { onItsLines } from "../test/turns";
import { beforeEach, describe, expect, it } from "vitest";
import { recut } from "../commands/cuts";
import { installFake, type FakeBridge } from "../test/fakeBridge";
import { ClipStyleStore, colourHex, shapeAspect, STYLE_DEFAULTS } from "./clipStyle";
import { SettingsStore } from "./settings";
import { ClipJobStore } from "./clipJobs";
import { RunController } from "./runController";
import { runStart } from "../test/views";

let fake: FakeBridge;
let store: ClipStyleStore;
const view = {
  clip_style: { caption_size: "l", hook: true },
  brand_kits: [{ id: "k1", name: "Shop", caption_size: "s", logo: "/l.png" }],
  brand_kit_name: "Me",
  project_kits: { h1: "k1", h2: "gone" },
  project_styles: { h1: { hook_place: "middle" } },
};

beforeEach(async () => {
  fake = installFake();
  fake.answer("settings", view);
  store = new ClipStyleStore();
  await store.loadStyles();
});

describe("ClipStyleStore", () => {
  it("lays kit and project layers over the clip style", () => {
    expect(store.effectiveStyle()).toMatchObject({ captionSize: "l", hookPlace: "top", format: "9:16" });
    store.setOpenProject("h1");
    expect(store.effectiveStyle()).toMatchObject({ captionSize: "s", logo: "/l.png", hookPlace: "middle" });
    store.setKitOverride("");
    expect(store.effectiveStyle()).toMatchObject({ captionSize: "l", hookPlace: "top" });
  });

  it("gives a video's jobs its project's kit whatever is open, null for main or a vanished kit", async () => {
    fake.answer("recut", { ok: true });
    store.setOpenProject("h2");
    expect(store.kitFor("h1")).toBe("k1");
    await onItsLines("recut", {}, () => recut(1, null, store.kitFor("h1")));
    store.setOpenProject("h1");
    expect(store.kitFor("h2")).toBeNull();
    expect(store.kitFor(null)).toBeNull();
    expect(fake.lastCall()?.args.kit).toBe("k1");
  });

  it.each([
    ["a run", async () => {
      fake.answer("run_pipeline", { ok: true, code: 0, detail: null });
      const run = new RunController(Date.now, store.kitFor);
      await run.start(runStart("h1", ["/v/a.mp4"]));
      run.dispose();
      return fake.calls.find((c) => c.command === "run_pipeline")?.args.kit;
    }],
    ["a save of clips", async () => {
      fake.answer("save_clips", { ok: true, code: 0, detail: null });
      await new ClipJobStore(Date.now, store.kitFor).startSave(["/v/a.mp4"], "h1", [1], () => undefined);
      return fake.calls.find((c) => c.command === "save_clips")?.args.kit;
    }],
  ])("%s renders with its own video's kit, whichever project is open", async (_what, render) => {
    store.setOpenProject("h2");
    expect(await render()).toBe("k1");
  });

  it("a project style key goes to the open project only", async () => {
    fake.answer("set_project_style", { project_styles: { h1: { hook_place: "top" } } });
    store.setOpenProject("h1");
    await store.changeStyle({ hookPlace: "top" });
    expect(fake.commands()).toEqual(["settings", "set_project_style"]);
    expect(fake.calls[1].args).toEqual({ fileHash: "h1", style: { hookPlace: "top" }, clear: false });
  });

  it("brand keys go to a named kit, and to the clip style with the main kit", async () => {
    fake.answer("set_brand_kits", { brand_kits: [{ id: "k1", name: "Shop", caption_size: "xl" }], brand_kit_name: "Me" });
    fake.answer("set_clip_style", (args: { style: object }) => ({ clip_style: args.style }));
    store.setOpenProject("h1");
    await store.changeStyle({ captionSize: "xl" });
    expect(fake.commands().slice(1)).toEqual(["set_brand_kits"]);
    expect(store.effectiveStyle().captionSize).toBe("xl");
    store.setOpenProject(null);
    await store.changeStyle({ captionSize: "m", frame: "fit" });
    expect(fake.lastCall()?.command).toBe("set_clip_style");
    expect(fake.lastCall()?.args.style).toMatchObject({ caption_size: "m", frame: "fit", punch_ins: true });
    expect(store.get().clipStyle).toMatchObject({ captionSize: "m", frame: "fit" });
  });

  it("a failed change rolls back; changes of one kind go out one at a time and the latest shows", async () => {
    fake.fail("set_brand_kits", "nope");
    await expect(store.renameKit("k1", "Other")).rejects.toThrow("nope");
    await expect(store.renameKit("", "New main")).rejects.toThrow("nope");
    expect(store.kitList().kits.map((k) => k.name)).toEqual(["Me", "Shop"]);

    const answers: ((v: unknown) => void)[] = [];
    fake.answer("set_clip_style", () => new Promise((resolve) => answers.push(resolve)));
    const first = store.changeStyle({ frame: "fit" });
    const second = store.changeStyle({ frame: "centre" });
    await Promise.resolve();
    expect(answers).toHaveLength(1);
    answers[0]({ clip_style: { frame: "fit" } });
    await first;
    expect(store.get().clipStyle?.frame).toBe("centre");
    answers[1]({ clip_style: { frame: "centre" } });
    await second;
    expect(store.get().clipStyle?.frame).toBe("centre");

    fake.fail("set_clip_style", "nope");
    await expect(store.changeStyle({ frame: "follow" })).rejects.toThrow("nope");
    expect(store.get().clipStyle?.frame).toBe("centre");
  });

  // As the native side: each change is written when it arrives and answers the whole file as
  // written then; the answers come back when the test lets them, in any order.
  it.each([
    ["the clip style's answer lands after a newer kit change", ["kits", "style"]],
    ["the kits' answer lands after a newer clip style change", ["style", "kits"]],
  ])("keeps every change when %s, and the next save builds on both", async (_name, order) => {
    const settings = new SettingsStore();
    await settings.load();
    const shared = new ClipStyleStore(settings);
    let file = JSON.parse(JSON.stringify(view));
    const held = new Map<string, () => void>();
    const writes = (key: string, value: (args: Record<string, unknown>) => unknown) => (args: Record<string, unknown>) => {
      file = { ...file, [key]: value(args) };
      const answer = JSON.parse(JSON.stringify(file));
      return new Promise((resolve) => held.set(key === "clip_style" ? "style" : "kits", () => resolve(answer)));
    };
    fake.answer("set_clip_style", writes("clip_style", (a) => a.style));
    fake.answer("set_brand_kits", writes("brand_kits", (a) => a.kits));
    // The older change is asked first, the newer one second; the newer one answers first.
    const ask: Record<string, () => Promise<void>> = { style: () => shared.changeClipStyle({ frame: "fit" }), kits: () => shared.renameKit("k1", "Studio") };
    const older = ask[order[1]]();
    const newer = ask[order[0]]();
    await new Promise((r) => setTimeout(r, 0));
    for (const kind of order) held.get(kind)!();
    await Promise.all([older, newer]);
    expect(shared.get().kits.map((k) => k.name)).toEqual(["Studio"]);
    expect(shared.get().clipStyle?.frame).toBe("fit");

    fake.answer("set_brand_kits", (a: { kits: unknown }) => ({ ...file, brand_kits: a.kits }));
    fake.answer("set_clip_style", (a: { style: unknown }) => ({ ...file, clip_style: a.style }));
    await shared.changeClipStyle({ hook: false });
    await shared.changeKits((kits, mainName) => ({ kits: kits.map((k) => ({ ...k, captionSize: "xl" })), mainName }));
    expect(fake.calls.filter((c) => c.command === "set_clip_style").pop()?.args.style).toMatchObject({ frame: "fit", hook: false });
    expect((fake.calls.filter((c) => c.command === "set_brand_kits").pop()?.args.kits as { name: string }[]).map((k) => k.name)).toEqual(["Studio"]);
  });

  // As the native side on its pool of threads: each change is written when it is carried out,
  // and of two on their way the newer is carried out first.
  it.each([
    { name: "caption place, then highlight colour", project: null, asks: [{ captionPlace: "middle" }, { highlight: "green" }] },
    { name: "caption place, then highlight colour, in a project's kit", project: "h1", asks: [{ captionPlace: "middle" }, { highlight: "green" }] },
    { name: "a kit renamed twice", project: null, asks: ["First", "Second"] },
    { name: "a project's own key changed twice", project: "h1", asks: [{ hook: false }, { hookPlace: "top" }] },
    { name: "a project's kit chosen twice", project: "h3", asks: ["kit:", "kit:k1"] },
  ])("the file ends with every change the page shows: $name", async ({ project, asks }) => {
    const settings = new SettingsStore();
    await settings.load();
    const shared = new ClipStyleStore(settings);
    shared.setOpenProject(project);
    let file = JSON.parse(JSON.stringify({ ...view, brand_kits: [{ ...view.brand_kits[0], caption_place: "lower", highlight: "yellow" }] }));
    const held: (() => void)[] = [];
    const writes = (change: (args: Record<string, unknown>) => void) => (args: Record<string, unknown>) =>
      new Promise((resolve) =>
        held.push(() => {
          change(args);
          resolve(JSON.parse(JSON.stringify(file)));
        }),
      );
    fake.answer("set_clip_style", writes((a) => (file.clip_style = a.style)));
    fake.answer("set_brand_kits", writes((a) => ((file.brand_kits = a.kits), (file.brand_kit_name = a.mainName))));
    fake.answer("set_project_style", writes((a) => (file.project_styles[a.fileHash as string] = { ...file.project_styles[a.fileHash as string], ...(a.style as object) })));
    fake.answer("set_project_kit", writes((a) => (file.project_kits[a.fileHash as string] = a.kit)));
    const done = asks.map((ask) =>
      typeof ask !== "string" ? shared.changeStyle(ask) : ask.startsWith("kit:") ? shared.setProjectKit(project!, ask.slice(4)) : shared.renameKit("k1", ask),
    );
    for (let turn = 0; turn < 10; turn++) {
      await new Promise((r) => setTimeout(r, 0));
      held.pop()?.();
    }
    await Promise.all(done);
    const stored = new SettingsStore();
    fake.answer("settings", file);
    await stored.load();
    const fromFile = new ClipStyleStore(stored);
    fromFile.setOpenProject(project);
    expect(fromFile.effectiveStyle()).toEqual(shared.effectiveStyle());
    expect(fromFile.kitList().kits).toEqual(shared.kitList().kits);
    expect(fromFile.get().projectKits).toEqual(shared.get().projectKits);
  });

  it("choosing a project's kit shows at once and is undone on failure", async () => {
    fake.fail("set_project_kit", "That brand kit isn't there any more.");
    const pending = store.setProjectKit("h3", "k1");
    expect(store.get().projectKits.h3).toBe("k1");
    await expect(pending).rejects.toThrow("That brand kit isn't there any more.");
    expect(store.get().projectKits.h3).toBeUndefined();
  });

  it("a failed kit rename puts back only the kits: the kit chosen for the open video meanwhile stays, and renders use it", async () => {
    let refuse!: (failure: unknown) => void;
    fake.answer("set_brand_kits", () => new Promise((_resolve, reject) => (refuse = reject)));
    fake.answer("set_project_kit", { ...view, project_kits: { ...view.project_kits, h3: "k1" } });
    store.setOpenProject("h3");
    const renaming = store.renameKit("k1", "Studio");
    await store.setProjectKit("h3", "k1");
    refuse("Tovu couldn't save the kits.");
    await expect(renaming).rejects.toThrow("Tovu couldn't save the kits.");
    expect(store.get().kits.map((k) => k.name)).toEqual(["Shop"]);
    expect(store.get().projectKits.h3).toBe("k1");
    expect(store.kitFor("h3")).toBe("k1");
  });

  it("lists kits with their uses", () => {
    const { kits, uses, kitOf } = store.kitList();
    expect(kits).toEqual([{ id: "", name: "Me" }, { id: "k1", name: "Shop" }]);
    expect(uses).toEqual({ "": 1, k1: 1 });
    expect(kitOf("h2")).toBe("");
  });

  it("a change shows in the settings at once, takes its answer there, and is undone there when refused", async () => {
    const settings = new SettingsStore();
    await settings.load();
    const shared = new ClipStyleStore(settings);
    const answers: ((v: unknown) => void)[] = [];
    fake.answer("set_clip_style", () => new Promise((resolve) => answers.push(resolve)));
    const saving = shared.changeStyle({ length: "30s" });
    expect(settings.get()?.clipStyle.length).toBe("30s");
    await Promise.resolve();
    answers[0]({ ...view, clip_style: { ...view.clip_style, length: "30s", frame: "fit" } });
    await saving;
    expect(settings.get()?.clipStyle).toMatchObject({ length: "30s", frame: "fit" });
    expect(shared.get().clipStyle).toMatchObject({ length: "30s", frame: "fit" });

    fake.fail("set_brand_kits", "nope");
    const renaming = shared.renameKit("k1", "Other");
    expect(settings.get()?.brandKits.map((k) => k.name)).toEqual(["Other"]);
    await expect(renaming).rejects.toThrow("nope");
    expect(settings.get()?.brandKits.map((k) => k.name)).toEqual(["Shop"]);
  });

  it("a failing settings load gives the defaults", async () => {
    fake.fail("settings", "no");
    const fresh = new ClipStyleStore();
    await fresh.loadStyles();
    expect(fresh.get().clipStyle).toEqual(STYLE_DEFAULTS);
  });
});

it.each([
  ["#ABCDEF", "#abcdef"],
  ["fern", "#7ec487"],
  ["#abc", "#f2d14b"],
  [undefined, "#f2d14b"],
])("colour %s resolves to %s", (value, hex) => expect(colourHex(value)).toBe(hex));

it.each([
  ["9:16", null, 0.5625],
  ["source", 1.5, 1.5],
  ["source", null, 16 / 9],
])("aspect of %s (source %s) is %s", (shape, source, aspect) => expect(shapeAspect(shape, source)).toBeCloseTo(aspect));

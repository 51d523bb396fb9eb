// @vitest-environment jsdom
import { act } from "react";
import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from "vitest";
import { APP_VERSION } from "../../core/contract";
import { preloadScreens } from "../../core/lazyScreen";
import { installFake, refusal, type FakeBridge } from "../../test/fakeBridge";
import { mountApp, settle, type MountedApp } from "../../test/mountApp";
import { fileOf } from "../../test/growingFile";
import { NUDGE_MS } from "./useFirstShowNudge";

let fake: FakeBridge;
let app: MountedApp;
const root = () => app.container;
const byTestId = (id: string) => root().querySelector<HTMLElement>(`[data-testid="${id}"]`);
const start = () => byTestId("setup-start") as HTMLButtonElement;
const hint = () => byTestId("setup-hint")?.textContent;

const PROXY = { ready: true, rotation: 0, durationS: 40, proxyPath: "/work/media/h1/proxy.mp4", stripPath: null, strip: null, peaks: [], peaksHz: 0 };
const SETTINGS = { onboarded: true, seenVersion: APP_VERSION, defaultOutput: "cut" };

function answerVideo(settings: Record<string, unknown> = SETTINGS) {
  fake.answer("health", { ffmpeg: true }).answer("library", []).answer("watch_state", { folder: null, present: false });
  fake.answer("settings", settings);
  fake.answer("restore_recents", null).answer("clips", null).answer("guess_kind", null).answer("targets", []);
  fake.answer("timeline", { file_hash: "h1", source_file: "/v/lake.mp4", duration_s: 0, run_id: null, segments: [] });
  fake.answer("probe_video", { file_hash: "h1", path: "/v/lake.mp4", name: "lake.mp4", duration_s: 40, width: 1920, height: 1080 });
  fake.answer("media", PROXY);
}

async function openSetUp() {
  app = await mountApp();
  await act(async () => void (await app.stores.places.openProject("h1")));
  await settle();
  expect(root().querySelector('[data-screen="setup"]')).not.toBeNull();
}

beforeAll(preloadScreens, 30000);

beforeEach(() => {
  vi.useFakeTimers();
  localStorage.clear();
  fake = installFake();
  answerVideo();
  vi.spyOn(HTMLMediaElement.prototype, "play").mockImplementation(() => Promise.resolve());
  vi.spyOn(HTMLMediaElement.prototype, "pause").mockImplementation(() => undefined);
});

afterEach(() => {
  app?.unmount();
  vi.useRealTimers();
  vi.restoreAllMocks();
  vi.unstubAllGlobals();
});

/** The element's playback facts, as a real player would report them. */
function playedTo(video: HTMLVideoElement, timeS: number, readyState: number) {
  Object.defineProperty(video, "currentTime", { configurable: true, value: timeS, writable: true });
  Object.defineProperty(video, "readyState", { configurable: true, value: readyState });
  act(() => void video.dispatchEvent(new Event("timeupdate")));
}

// The nudge plays once per start, so this comes first.
describe("the first showing", () => {
  it("nudges its words the first time it shows after start, for a moment only", async () => {
    await openSetUp();
    const nudging = () => root().querySelectorAll('[data-word][data-nudge="true"]').length;
    expect(nudging()).toBeGreaterThan(0);
    await act(async () => { await vi.advanceTimersByTimeAsync(NUDGE_MS); });
    expect(nudging()).toBe(0);
    app.unmount();
    await openSetUp();
    expect(nudging()).toBe(0);
  });
});

describe("the set-up preview", () => {
  it("plays on from where it is: time updates leave the source alone, and a source loading afresh keeps the time reached", async () => {
    await openSetUp();
    await act(async () => byTestId("preview-video")!.click());
    const video = byTestId("setup-video") as HTMLVideoElement;
    const src = video.getAttribute("src");
    expect(src).toBe("app://tovu/local/work/media/h1/proxy.mp4");

    playedTo(video, 5.2, 4);
    playedTo(video, 6.4, 4);
    expect(video.getAttribute("src")).toBe(src);
    expect(byTestId("preview-video")!.textContent).toBe("Hide the video · 0:06 / 0:40");

    // A reload puts the element back to 0 before it knows its length; that is no time reached.
    playedTo(video, 0, 0);
    expect(byTestId("preview-video")!.textContent).toBe("Hide the video · 0:06 / 0:40");
    act(() => void video.dispatchEvent(new Event("loadedmetadata")));
    expect(video.currentTime).toBeCloseTo(6.4);
  });
});

describe("the growing preview when the preparation ends", () => {
  it("keeps its one growing player, without a break, until the proxy takes over", async () => {
    // The web view's media sources, counted: each growing player attaches one.
    let sources = 0;
    vi.stubGlobal("MediaSource", class extends EventTarget {
      readyState = "closed";
      constructor() {
        super();
        sources += 1;
      }
    });
    URL.createObjectURL = () => `blob:${sources}`;
    URL.revokeObjectURL = () => undefined;
    let prepared = (_outcome: unknown) => undefined as void;
    let proxyKnown = (_view: unknown) => undefined as void;
    let reads = 0;
    fake.answer("media", () => (++reads === 1 ? { ...PROXY, ready: false, proxyPath: null } : new Promise((resolve) => (proxyKnown = resolve))));
    fake.answer("prepare_media", () => new Promise((resolve) => (prepared = resolve)));
    fake.fail("growing_preview", "Not there yet.");
    await openSetUp();
    await act(async () => byTestId("preview-video")!.click());
    await settle();
    const video = byTestId("setup-video") as HTMLVideoElement;
    expect(video.dataset.growing).toBe("true");
    const seen: string[] = [];
    // Every value it was changed from.
    new MutationObserver((records) => seen.push(...records.map((r) => r.oldValue ?? ""))).observe(video, { attributeFilter: ["data-growing"], attributeOldValue: true });
    await act(async () => { prepared({ ok: true, code: 0, detail: null }); await vi.advanceTimersByTimeAsync(1); });
    await settle();
    expect(seen).toEqual([]);
    expect(sources).toBe(1);
    await act(async () => { proxyKnown(PROXY); await vi.advanceTimersByTimeAsync(1); });
    await settle();
    expect(video.dataset.growing).toBe("false");
    expect(video.getAttribute("src")).toBe("app://tovu/local/work/media/h1/proxy.mp4");
    expect(sources).toBe(1);
  });
});

describe("a growing preview waiting at the written edge", () => {
  it("plays on from that place once the proxy takes over", async () => {
    // The web view's media sources: each opens at once and takes every append.
    vi.stubGlobal("MediaSource", class extends EventTarget {
      static isTypeSupported = () => true;
      readyState = "closed";
      duration = NaN;
      constructor() {
        super();
        queueMicrotask(() => {
          this.readyState = "open";
          this.dispatchEvent(new Event("sourceopen"));
        });
      }
      addSourceBuffer() {
        const buffer = new EventTarget();
        const done = () => queueMicrotask(() => buffer.dispatchEvent(new Event("updateend")));
        return Object.assign(buffer, { appendBuffer: done, remove: done });
      }
    });
    URL.createObjectURL = () => "blob:growing";
    URL.revokeObjectURL = () => undefined;
    // 13 seconds of the proxy written so far.
    const file = fileOf(13);
    fake.answer("growing_preview", ({ offset, max }: { offset: number; max: number }) => [file.length, 0, 0, 0, 0, 0, 0, 0, ...file.slice(offset, offset + max)]);
    let prepared = (_outcome: unknown) => undefined as void;
    let proxyKnown = (_view: unknown) => undefined as void;
    let reads = 0;
    fake.answer("media", () => (++reads === 1 ? { ...PROXY, ready: false, proxyPath: null } : new Promise((resolve) => (proxyKnown = resolve))));
    fake.answer("prepare_media", () => new Promise((resolve) => (prepared = resolve)));
    // A media element as the web view's: a new source is loaded from its start, paused until played.
    const element = { at: 0, ready: 0, paused: true };
    vi.spyOn(HTMLMediaElement.prototype, "play").mockImplementation(() => {
      element.paused = false;
      return Promise.resolve();
    });
    await openSetUp();
    await act(async () => byTestId("preview-video")!.click());
    const video = byTestId("setup-video") as HTMLVideoElement;
    const load = () => Object.assign(element, { at: 0, ready: 0, paused: true });
    const setAttribute = video.setAttribute.bind(video);
    video.setAttribute = (name: string, value: string) => {
      setAttribute(name, value);
      if (name === "src") load();
    };
    Object.defineProperties(video, {
      src: { configurable: true, get: () => video.getAttribute("src") ?? "", set: (url: string) => video.setAttribute("src", url) },
      currentTime: { configurable: true, get: () => element.at, set: (s: number) => void (element.at = s) },
      readyState: { configurable: true, get: () => element.ready },
      paused: { configurable: true, get: () => element.paused },
    });
    await act(async () => { await vi.advanceTimersByTimeAsync(1000); });
    await settle();
    expect(video.dataset.growing).toBe("true");
    expect(byTestId("preview-wait")).toBeNull();
    // Played up to the end of what is written, it waits there for more.
    Object.assign(element, { at: 13, ready: 2 });
    act(() => void video.dispatchEvent(new Event("timeupdate")));
    act(() => void video.dispatchEvent(new Event("waiting")));
    await act(async () => { prepared({ ok: true, code: 0, detail: null }); await vi.advanceTimersByTimeAsync(1); });
    await settle();
    await act(async () => { proxyKnown(PROXY); await vi.advanceTimersByTimeAsync(1); });
    await settle();
    expect(video.getAttribute("src")).toBe("app://tovu/local/work/media/h1/proxy.mp4");
    // The proxy loads from its start, and knows its length.
    element.ready = 1;
    act(() => void video.dispatchEvent(new Event("loadedmetadata")));
    expect(element).toEqual({ at: 13, ready: 1, paused: false });
    expect(byTestId("preview-video")!.textContent).toBe("Hide the video · 0:13 / 0:40");
  });
});

describe("what the settings chose", () => {
  it("a clip length chosen in the settings is the next video's at once, with no refocus of the window", async () => {
    localStorage.setItem("tovu-one-defaults", JSON.stringify({ kind: "podcast", kinds: ["podcast"], make: "clips", madeChosen: true }));
    fake.answer("set_clip_style", (args: { style: Record<string, unknown> }) => ({ ...SETTINGS, clip_style: args.style }));
    fake.answer("cache_size", 0).answer("social_connections", []).answer("open_platforms", []);
    app = await mountApp();
    act(() => app.stores.overlays.openSettings("new"));
    await settle();
    const dialog = root().querySelector('[role="dialog"][aria-label="Settings"]')!;
    const under30 = Array.from(dialog.querySelectorAll("button")).find((b) => b.textContent === "Under 30s")!;
    await act(async () => under30.click());
    act(() => app.stores.overlays.closeSettings());
    await act(async () => void (await app.stores.places.openProject("h1")));
    await settle();
    const sentence = root().querySelector('[data-screen="setup"]')!.textContent;
    expect(sentence).toContain("clips under 30s");
    expect(sentence).not.toContain("of any length");
  });

  it.each([
    ["bold", "THE BEST BIT"],
    ["plain", "the best bit"],
    ["box", "the best bit"],
  ])("the clips' sample words are drawn in the caption style %s", async (captions, words) => {
    answerVideo({ ...SETTINGS, clipStyle: { captions, highlight: "fern" } });
    localStorage.setItem("tovu-one-defaults", JSON.stringify({ kind: "podcast", kinds: ["podcast"], make: "clips", madeChosen: true }));
    await openSetUp();
    const sample = byTestId("sample-words")!;
    expect(sample.textContent).toBe(words);
    // A boxed style sits on a block of the highlight colour; the others colour no block.
    expect(sample.querySelector<HTMLElement>("span > span")?.style.backgroundColor !== "").toBe(captions === "box");
  });
});

describe("starting from Set up", () => {
  it("is not held up by the video's own previews being made, only by another video's work", async () => {
    fake.answer("media", { ...PROXY, ready: false, proxyPath: null });
    fake.answer("prepare_media", () => new Promise(() => undefined));
    await openSetUp();
    expect(app.run.get().preparing?.fileHash).toBe("h1");
    expect(start().disabled).toBe(false);
    expect(hint()).toBe("Every underlined word is a choice. Click one to change it.");

    app.unmount();
    fake.answer("media", PROXY);
    app = await mountApp();
    void app.run.prepare(["/v/other.mp4"], "h2");
    await act(async () => void (await app.stores.places.openProject("h1")));
    await settle();
    expect(start().disabled).toBe(true);
    expect(hint()).toBe("Busy with another video.");
  });

  it.each([
    ["a job that may not be pre-empted (a look for a person, a download, a swap)", { running: true, yieldable: false, background: false }, true],
    ["a job that gives way (a preparation, a look through the people)", { running: true, yieldable: true, background: false }, false],
    ["a job made ahead", { running: true, yieldable: true, background: true }, false],
    ["nothing", { running: false }, false],
  ])("follows what the engine says it runs, whoever started it: %s", async (_, engine, held) => {
    await openSetUp();
    expect(start().disabled).toBe(false);
    await act(async () => fake.emit("tovu://engine", engine));
    expect(start().disabled).toBe(held);
    expect(hint()).toBe(held ? "Busy with another video." : "Every underlined word is a choice. Click one to change it.");
    // Once the job has ended the start is offered again.
    await act(async () => fake.emit("tovu://engine", { running: false }));
    expect(start().disabled).toBe(false);
  });

  it.each([
    ["told as it starts", "h1", false, "Already working on this video."],
    ["told as it starts", "h2", false, "Busy with another video."],
    ["asked by a window loaded while it runs", "h1", true, "Already working on this video."],
  ])("says whose the engine's job is (a remake of a highlight, a swap of a still) from what the engine names, %s: %s", async (_, video, loaded, sentence) => {
    const job = { running: true, yieldable: false, background: false, file_hash: video };
    if (loaded) fake.answer("engine_job", job);
    await openSetUp();
    if (!loaded) await act(async () => fake.emit("tovu://engine", job));
    expect(start().disabled).toBe(true);
    expect(hint()).toBe(sentence);
    await act(async () => fake.emit("tovu://engine", { running: false }));
    expect(start().disabled).toBe(false);
  });

  it("holds the start of a window loaded while the engine runs such a job, though no change has been told", async () => {
    fake.answer("engine_job", { running: true, yieldable: false, background: false });
    await openSetUp();
    expect(start().disabled).toBe(true);
    expect(hint()).toBe("Busy with another video.");
    await act(async () => fake.emit("tovu://engine", { running: false }));
    expect(start().disabled).toBe(false);
  });

  it("shows the credits the pass has left against the estimate, and asks for them again once started", async () => {
    answerVideo({ ...SETTINGS, useApi: true, aiVia: "pass" });
    fake.answer("probe_video", { file_hash: "h1", path: "/v/lake.mp4", name: "lake.mp4", duration_s: 7200, width: 1920, height: 1080 });
    fake.answer("ai_pass_status", { name: "ann@example.com", status: "active", allowance_usd: 0.6, used_usd: 0.2 });
    fake.answer("run_pipeline", () => new Promise(() => undefined));
    await openSetUp();
    // Two hours of video into a highlight: about 90 credits, of 40 left.
    expect(start().title).toBe("About 90 Tovu AI credits, from the video's length · 40 left this month");
    expect(byTestId("setup-credits")?.textContent).toBe("Needs about 90 credits · 40 left this month");
    expect(byTestId("setup-credits")?.title).toBe("An estimate from the video's length. Credits come back on the 1st.");

    const asked = fake.calls.filter((c) => c.command === "ai_pass_status").length;
    await act(async () => start().click());
    await settle();
    expect(app.stores.passStatus.get().at).toBeGreaterThan(0);
    expect(fake.calls.filter((c) => c.command === "ai_pass_status").length).toBe(asked + 1);
  });

  it.each([
    { at: "Set up, beside the switch", started: false, face: "setup" },
    { at: "the progress page the user went to by starting", started: true, face: "keep" },
  ])("says a refused Use Tovu AI switch once, on $at", async ({ started, face }) => {
    answerVideo({ ...SETTINGS, hasKey: true, useApi: false });
    let refuse: (failure: unknown) => void = () => undefined;
    fake.answer("set_preferences", () => new Promise((_resolve, reject) => (refuse = reject)));
    fake.answer("run_pipeline", () => new Promise(() => undefined));
    await openSetUp();
    await act(async () => root().querySelector<HTMLElement>('[data-word="focus"]')!.click());
    await act(async () => root().querySelector<HTMLInputElement>('input[role="switch"]')!.click());
    expect(fake.calls.find((c) => c.command === "set_preferences")?.args).toEqual({ useApi: true });
    if (started) await act(async () => start().click());
    await settle();
    expect(root().querySelector(`[data-face="${face}"], [data-screen="${face}"]`)).not.toBeNull();
    await act(async () => { refuse(refusal("refused", "The settings file is read-only.")); await vi.advanceTimersByTimeAsync(1); });
    await settle();
    const said = () => Array.from(root().querySelectorAll('[role="alert"]')).filter((a) => a.textContent === "That didn't save. The settings file is read-only.").length;
    expect(said()).toBe(1);
    // Said, it is not said again on the way to another face and back.
    await act(async () => app.stores.places.showFace(started ? "setup" : "clips"));
    await settle();
    await act(async () => app.stores.places.showFace(started ? "clips" : "setup"));
    await settle();
    expect(said()).toBe(0);
  });

  it("lists the highlight's shapes with as shot first", async () => {
    await openSetUp();
    await act(async () => root().querySelector<HTMLElement>('[data-word="cut"]')!.click());
    const panel = root().querySelector('[role="region"][aria-label="The highlight"]')!;
    const row = Array.from(panel.querySelectorAll("[role=group], div")).find((d) => d.textContent?.startsWith("Shape"));
    const shapes = Array.from(row!.querySelectorAll("button")).map((b) => b.textContent);
    expect(shapes).toEqual(["As shot", "9:16", "1:1", "16:9"]);
  });
});

// A video with clips already found opens with the kind and the make of that work, read
// from its clips file; the user can be at the sentence before that read lands.
describe("the kind and make read from work already done", () => {
  /** Opens the word's panel, presses the choice and closes the panel again. */
  async function choose(word: string, panel: string, label: string) {
    await act(async () => root().querySelector<HTMLElement>(`[data-word="${word}"]`)!.click());
    const region = root().querySelector(`[role="region"][aria-label="${panel}"]`)!;
    await act(async () => Array.from(region.querySelectorAll("button")).find((b) => b.textContent === label)!.click());
    await act(async () => root().querySelector<HTMLElement>(`[data-word="${word}"]`)!.click());
  }
  const pickVlog = () => choose("kind", "What kind of video is this?", "A vlog");
  const clipsOn = () => choose("clips", "Clips to post", "Yes");
  const clipsOff = () => choose("clips", "Clips to post", "No");

  it.each([
    { picked: "nothing", asked: "interview", picks: async () => undefined, kind: "interview", make: "clips", sent: "find_clips" },
    { picked: "the kind", asked: "interview", picks: pickVlog, kind: "vlog", make: "clips", sent: "find_clips" },
    { picked: "the make", asked: "interview", picks: clipsOn, kind: "interview", make: "both", sent: "find_clips" },
    { picked: "the kind and the make", asked: "interview", picks: async () => { await pickVlog(); await clipsOff(); }, kind: "vlog", make: "cut", sent: "run_pipeline" },
    // No kind matches the one asked; the kind is the user's, with no guess shown over it.
    { picked: "the kind, of work whose kind is unknown", asked: "unknown", picks: pickVlog, kind: "vlog", make: "clips", sent: "find_clips" },
  ])("with $picked picked before it lands, what the user picked stays and the rest is the work's", async ({ asked, picks, kind, make, sent }) => {
    // The opening reads the clips file to choose its face (Keep, with clips found); the
    // Set up screen's own read of it is held until the user has been at the sentence.
    const file = { clips: [{ id: 1, start: 10, end: 20, score: 0.8 }], asked: { kind: asked } };
    const held: (() => void)[] = [];
    let hold = false;
    fake.answer("clips", () => (hold ? new Promise((resolve) => held.push(() => resolve(file))) : file));
    fake.answer("guess_kind", () => new Promise(() => undefined));
    fake.answer("find_clips", () => new Promise(() => undefined)).answer("run_pipeline", () => new Promise(() => undefined));
    app = await mountApp();
    await act(async () => void (await app.stores.places.openProject("h1")));
    await settle();
    hold = true;
    await act(async () => app.stores.places.showFace("setup"));
    await settle();
    await picks();
    // A read of the file on the clips line lands first; the screen's own goes out after it.
    for (let i = 0; i < 4; i++) await act(async () => { held.splice(0).forEach((release) => release()); await vi.advanceTimersByTimeAsync(1); });
    await settle();

    const sentence = byTestId("setup-sentence")!;
    const word = (k: string) => sentence.querySelector<HTMLElement>(`[data-word="${k}"]`)!;
    expect(word("kind").textContent).toBe(kind);
    expect(word("clips").className.includes("line-through")).toBe(make === "cut");
    expect(word("cut").className.includes("line-through")).toBe(make === "clips");

    // The run goes out once the reads of the clips file asked before it have answered.
    hold = false;
    await act(async () => start().click());
    await act(async () => { held.splice(0).forEach((release) => release()); await vi.advanceTimersByTimeAsync(1); });
    await settle();
    expect(app.stores.answers.of("h1", null)).toMatchObject({ kind, make, madeChosen: true });
    expect(fake.commands()).toContain(sent);
    if (sent === "find_clips") expect(fake.calls.find((c) => c.command === "find_clips")!.args).toMatchObject({ ask: { kind } });
  });
});

describe("a kind picked on a fresh video before its clips file is read", () => {
  it("stays as the user picked it, with no guess started or shown over it", async () => {
    const held: (() => void)[] = [];
    fake.answer("clips", () => new Promise((resolve) => held.push(() => resolve(null))));
    fake.answer("guess_kind", () => new Promise(() => undefined));
    app = await mountApp();
    await act(async () => void app.stores.places.openProject("h1"));
    await settle();
    // Whatever read the opening made of the file lands at once; the screen's own stays held.
    while (held.length && !root().querySelector('[data-screen="setup"]')) {
      await act(async () => { held.shift()!(); await vi.advanceTimersByTimeAsync(1); });
      await settle();
    }
    expect(root().querySelector('[data-screen="setup"]')).not.toBeNull();
    expect(held.length).toBeGreaterThan(0);
    await act(async () => root().querySelector<HTMLElement>('[data-word="kind"]')!.click());
    const region = root().querySelector('[role="region"][aria-label="What kind of video is this?"]')!;
    await act(async () => Array.from(region.querySelectorAll("button")).find((b) => b.textContent === "A vlog")!.click());
    await act(async () => { held.forEach((release) => release()); await vi.advanceTimersByTimeAsync(1); });
    await settle();
    expect(byTestId("setup-sentence")!.querySelector('[data-word="kind"]')!.textContent).toBe("vlog");
    expect(fake.commands()).not.toContain("guess_kind");
  });
});

describe("the answers being shaped", () => {
  const kindWord = () => byTestId("setup-sentence")!.querySelector('[data-word="kind"]')!.textContent;
  const pickVlog = async () => {
    await act(async () => root().querySelector<HTMLElement>('[data-word="kind"]')!.click());
    const region = root().querySelector('[role="region"][aria-label="What kind of video is this?"]')!;
    await act(async () => Array.from(region.querySelectorAll("button")).find((b) => b.textContent === "A vlog")!.click());
    await settle();
  };

  it.each([
    ["a look at Keep", async () => {
      await act(async () => app.stores.places.showFace("clips"));
      await settle();
      await act(async () => app.stores.places.showFace("setup"));
    }],
    ["the projects home", async () => {
      await act(async () => app.stores.places.goHome());
      await settle();
      await act(async () => void (await app.stores.places.openProject("h1")));
    }],
  ])("stay as the user left them after %s and back", async (_where, away) => {
    await openSetUp();
    await pickVlog();
    expect(kindWord()).toBe("vlog");
    await away();
    await settle();
    expect(root().querySelector('[data-screen="setup"]')).not.toBeNull();
    expect(kindWord()).toBe("vlog");
  });

  it("hold only what the user picked: the rest follows the New projects settings as they are at the next opening", async () => {
    localStorage.setItem("tovu-one-defaults", JSON.stringify({ kind: "podcast", kinds: ["podcast"], make: "clips", madeChosen: true }));
    let settings: Record<string, unknown> = { ...SETTINGS, defaultOutput: "both", defaultStills: 12 };
    fake.answer("settings", () => settings);
    fake.answer("set_clip_style", (args: { style: Record<string, unknown> }) => (settings = { ...settings, clip_style: args.style }));
    fake.answer("set_preferences", (args: Record<string, unknown>) => (settings = { ...settings, ...args }));
    fake.answer("cache_size", 0).answer("social_connections", []).answer("open_platforms", []);
    fake.answer("find_clips", () => new Promise(() => undefined));
    await openSetUp();
    await pickVlog();
    const sentence = () => byTestId("setup-sentence")!.textContent;
    expect(sentence()).toContain("of any length");
    await act(async () => app.stores.places.goHome());
    act(() => app.stores.overlays.openSettings("new"));
    await settle();
    const dialog = () => root().querySelector('[role="dialog"][aria-label="Settings"]')!;
    const press = (label: string, group?: string) =>
      act(async () => {
        const scope = group ? dialog().querySelector(`[role="group"][aria-label="${group}"]`)! : dialog();
        Array.from(scope.querySelectorAll("button")).find((b) => b.textContent === label)!.click();
      });
    // What is made, the clips' length, stills and shape on New projects; the captions on Brand kit.
    await press("Both");
    await press("Under 30s");
    await press("No stills");
    await act(async () => dialog().querySelector<HTMLElement>('[data-block="clips"] button[aria-expanded]')!.click());
    await press("1:1", "Shape");
    await act(async () => Array.from(dialog().querySelectorAll<HTMLElement>("nav button")).find((b) => b.textContent!.startsWith("Brand"))!.click());
    await settle();
    await press("Plain", "Captions");
    await settle();
    act(() => app.stores.overlays.closeSettings());
    await act(async () => void (await app.stores.places.openProject("h1")));
    await settle();
    expect(kindWord()).toBe("vlog");
    expect(sentence()).toContain("clips under 30s");
    const struck = (k: string) => byTestId("setup-sentence")!.querySelector(`[data-word="${k}"]`)!.className.includes("line-through");
    expect([struck("clips"), struck("cut"), struck("stills")]).toEqual([false, false, true]);
    expect(byTestId("sample-words")!.textContent).toBe("the best bit");
    await act(async () => start().click());
    await settle();
    expect(fake.calls.find((c) => c.command === "find_clips")!.args).toMatchObject({ ask: { kind: "vlog", length: "30s" } });
    expect(app.stores.answers.of("h1", null)).toMatchObject({ kind: "vlog", make: "both", length: "30s", stills: 0, shape: "1:1", captions: "plain" });
  });

  // The kind guessed at a first opening stays; what to make follows "Usually make" as it is
  // set at each opening: the guessed kind's make while Tovu decides, else the one set.
  it.each([
    { then: "Tovu deciding", defaults: { make: "cut", madeChosen: false }, first: "clips", set: "A highlight", after: "cut", sent: { command: "run_pipeline", args: { preset: "speech" } } },
    { then: "a make set", defaults: { make: "both", madeChosen: true }, first: "both", set: "Let Tovu decide", after: "clips", sent: { command: "find_clips", args: { ask: { kind: "interview" } } } },
  ])("with $then when the kind was guessed, follow \"Usually make\" as it is at the next opening", async ({ defaults, first, set, after, sent }) => {
    localStorage.setItem("tovu-one-defaults", JSON.stringify({ kind: "holiday", kinds: ["holiday"], ...defaults }));
    fake.answer("guess_kind", { guess: "interview", family: "talking", confident: true });
    fake.answer("cache_size", 0).answer("social_connections", []).answer("open_platforms", []);
    fake.answer("find_clips", () => new Promise(() => undefined)).answer("run_pipeline", () => new Promise(() => undefined));
    await openSetUp();
    const word = (k: string) => byTestId("setup-sentence")!.querySelector<HTMLElement>(`[data-word="${k}"]`)!;
    const made = () => {
      const on = (k: string) => !word(k).className.includes("line-through");
      return on("clips") && on("cut") ? "both" : on("clips") ? "clips" : "cut";
    };
    expect([kindWord(), made()]).toEqual(["interview", first]);
    await act(async () => app.stores.places.goHome());
    act(() => app.stores.overlays.openSettings("new"));
    await settle();
    const dialog = root().querySelector('[role="dialog"][aria-label="Settings"]')!;
    await act(async () => Array.from(dialog.querySelectorAll("button")).find((b) => b.textContent === set)!.click());
    act(() => app.stores.overlays.closeSettings());
    await act(async () => void (await app.stores.places.openProject("h1")));
    await settle();
    expect([kindWord(), made()]).toEqual(["interview", after]);
    await act(async () => start().click());
    await settle();
    expect(fake.calls.filter((c) => c.command === "find_clips" || c.command === "run_pipeline").map((c) => c.command)).toEqual([sent.command]);
    expect(fake.calls.find((c) => c.command === sent.command)!.args).toMatchObject(sent.args);
    expect(app.stores.answers.of("h1", null)).toMatchObject({ kind: "interview", make: after });
  });

  it("outlive what work writes into the stored answers for its own bookkeeping", async () => {
    app = await mountApp();
    await act(async () => app.stores.answers.save("h1", { ...app.stores.answers.fresh(null), kind: "holiday", make: "cut", shape: "9:16", startedAt: "7", cutMadeAt: "6" }));
    await act(async () => void (await app.stores.places.openProject("h1")));
    await act(async () => app.stores.places.showFace("setup"));
    await settle();
    await pickVlog();
    await act(async () => app.stores.places.showFace("clips"));
    await settle();
    // A highlight's run ends, Keep's Make stores the clips' shape, the highlight editor its look.
    await act(async () => app.stores.answers.note("h1", { cutMadeAt: "8" }));
    await act(async () => app.stores.answers.note("h1", { shape: "9:16", captions: "pop" }));
    await act(async () => app.stores.answers.note("h1", { cutLook: { shape: "1:1" } as never }));
    await act(async () => app.stores.places.showFace("setup"));
    await settle();
    expect(kindWord()).toBe("vlog");
    fake.answer("run_pipeline", () => new Promise(() => undefined));
    await act(async () => start().click());
    await settle();
    expect(app.stores.answers.of("h1", null)).toMatchObject({ kind: "vlog", captions: "pop", shape: "9:16" });
  });
});

describe("the user's last word on each answer", () => {
  const word = (k: string) => byTestId("setup-sentence")!.querySelector<HTMLElement>(`[data-word="${k}"]`)!;
  /** Opens the word's panel, presses the choice (in the given row) and closes the panel again. */
  async function choose(key: string, panel: string, label: string, row?: string) {
    await act(async () => word(key).click());
    const region = root().querySelector(`[role="region"][aria-label="${panel}"]`)!;
    const scope = row ? Array.from(region.querySelectorAll("div")).filter((d) => d.textContent?.startsWith(row)).pop()! : region;
    await act(async () => Array.from(scope.querySelectorAll("button")).find((b) => b.textContent === label)!.click());
    await act(async () => word(key).click());
    await settle();
  }
  const pickKind = (label: string) => choose("kind", "What kind of video is this?", label);
  const pickFocus = (label: string) => choose("focus", "What should Tovu look for?", label);

  it("own words cleared by a focus pick stay cleared when a late guess drops that focus", async () => {
    answerVideo({ ...SETTINGS, hasKey: true, useApi: true });
    let guessed: (answer: unknown) => void = () => undefined;
    fake.answer("guess_kind", () => new Promise((resolve) => (guessed = resolve)));
    fake.answer("find_clips", () => new Promise(() => undefined));
    await openSetUp();
    expect(word("kind").textContent).toBe("video…");
    await act(async () => word("focus").click());
    act(() => {
      const input = root().querySelector<HTMLInputElement>('input[placeholder="or type your own"]')!;
      Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, "value")!.set!.call(input, "the kids laughing");
      input.dispatchEvent(new Event("input", { bubbles: true }));
    });
    await act(async () => word("focus").click());
    expect(word("focus").textContent).toBe("“the kids laughing”");
    await pickFocus("The quiet moments");
    expect(word("focus").textContent).toBe("the quiet moments");
    // The guess lands late with a kind that does not offer the quiet moments.
    await act(async () => { guessed({ guess: "podcast", family: "talking", confident: true }); await vi.advanceTimersByTimeAsync(1); });
    await settle();
    expect([word("kind").textContent, word("focus").textContent]).toEqual(["podcast", "the strongest moments"]);
    await act(async () => start().click());
    await settle();
    expect(fake.calls.find((c) => c.command === "find_clips")!.args).toMatchObject({ ask: { kind: "podcast", focus: null, lookFor: null } });
  });

  it("a focus cleared by one kind stays cleared when the kind it was picked on is picked again", async () => {
    fake.answer("run_pipeline", () => new Promise(() => undefined));
    await openSetUp();
    expect(word("kind").textContent).toBe("holiday video");
    await pickFocus("The quiet moments");
    await pickKind("A podcast");
    expect(word("focus").textContent).toBe("the strongest moments");
    await pickKind("A holiday video");
    expect([word("kind").textContent, word("focus").textContent]).toEqual(["holiday video", "the strongest moments"]);
    await act(async () => start().click());
    await settle();
    expect(fake.calls.find((c) => c.command === "run_pipeline")!.args).not.toHaveProperty("focus");
  });

  it("a kind guess that failed is asked again at the next opening", async () => {
    let fails = true;
    fake.answer("guess_kind", () => (fails ? Promise.reject(refusal("failed", "The engine stopped.")) : { guess: "interview", family: "talking", confident: true }));
    await openSetUp();
    expect(word("kind").textContent).toBe("holiday video");
    fails = false;
    await act(async () => app.stores.places.goHome());
    await settle();
    await act(async () => void (await app.stores.places.openProject("h1")));
    await settle();
    expect(word("kind").textContent).toBe("interview");
    expect(fake.calls.filter((c) => c.command === "guess_kind").length).toBe(2);
  });

  it("a clips file that could not be read leaves the kind as it is, with no guess over it", async () => {
    fake.answer("clips", () => Promise.reject(refusal("failed", "The clips file could not be read.")));
    fake.answer("guess_kind", { guess: "interview", family: "talking", confident: true });
    await openSetUp();
    expect(word("kind").textContent).toBe("holiday video");
    expect(fake.commands()).not.toContain("guess_kind");
  });

  it("the highlight's shape picked last is the one made, whatever shape the look made earlier holds", async () => {
    const look = { captions: "bold", progressBar: false, logo: false, endCard: false, music: null, shape: "source", frame: "fit" };
    fake.answer("run_pipeline", () => new Promise(() => undefined));
    app = await mountApp();
    await act(async () => app.stores.answers.save("h1", { ...app.stores.answers.fresh(null), kind: "holiday", make: "cut", cutShape: "source", cutLook: look, startedAt: "7", cutMadeAt: "8" }));
    await act(async () => void (await app.stores.places.openProject("h1")));
    await act(async () => app.stores.places.showFace("setup"));
    await settle();
    await choose("cut", "The highlight", "9:16", "Shape");
    await act(async () => start().click());
    await settle();
    expect(fake.calls.find((c) => c.command === "run_pipeline")!.args).toMatchObject({ format: "9:16", look: { captions: "bold", shape: "9:16" } });
    // The highlight editor starts from the same shape.
    expect(app.stores.answers.of("h1", null)).toMatchObject({ cutShape: "9:16", cutLook: { shape: "9:16" } });
  });
});

describe("the people of the video", () => {
  it("a look for them asked before a look at Keep is not offered again, and its failure is said on return", async () => {
    fake.answer("people_scan", { state: "none", scanned: 0 }).answer("people_gallery", []);
    let finish: (outcome: unknown) => void = () => undefined;
    fake.answer("detect_people", () => new Promise((resolve) => (finish = resolve)));
    await openSetUp();
    const castWord = () => act(async () => root().querySelector<HTMLElement>('[data-word="cast"]')!.click());
    const lookButton = () => Array.from(root().querySelectorAll("button")).find((b) => b.textContent === "Look for people and animals");
    await castWord();
    await act(async () => lookButton()!.click());
    await settle();
    expect(fake.commands().filter((c) => c === "detect_people")).toHaveLength(1);
    await act(async () => app.stores.places.showFace("clips"));
    await settle();
    await act(async () => { finish({ ok: false, code: 1, detail: "Tovu couldn't look at this video." }); await vi.advanceTimersByTimeAsync(1); });
    await act(async () => app.stores.places.showFace("setup"));
    await settle();
    if (!root().querySelector('[data-widget="people-picker"]')) await castWord();
    expect(root().querySelector('[data-widget="people-picker"] [role="alert"]')?.textContent).toBe("Tovu couldn't look at this video.");
    expect(fake.commands().filter((c) => c === "detect_people")).toHaveLength(1);
  });
});

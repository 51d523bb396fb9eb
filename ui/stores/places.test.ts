// @vitest-environment jsdom
import { beforeEach, describe, expect, it } from "vitest";
import { flush, installFake, refusal } from "../test/fakeBridge";
import { createAppStores, startApp, type AppStores } from "./app";
import { projectPaths, videoNameOf } from "./places";

beforeEach(() => {
  installFake();
});

describe("opening a project", () => {
  it("reads its timeline and clips file once, and probes the source the clips file names", async () => {
    const fake = installFake();
    fake.answer("timeline", { runId: null, segments: [], durationS: 0, sourceFile: null });
    fake.answer("clips", { clips: [{ startS: 1, endS: 5 }], sources: ["/videos/long.mp4"] });
    fake.answer("reel", null);
    fake.answer("probe_video", { fileHash: "h", name: "long.mp4", durationS: 60, width: 1920, height: 1080 });
    const stores = createAppStores();
    expect(await stores.places.openProject("h")).toBe(true);
    const asked = fake.commands();
    expect(asked.filter((c) => c === "timeline")).toHaveLength(1);
    expect(asked.filter((c) => c === "clips")).toHaveLength(1);
    expect(fake.calls.find((c) => c.command === "probe_video")?.args).toMatchObject({ path: "/videos/long.mp4" });
    expect(stores.places.get().face).toBe("clips");
  });

  it("still tells a timeline that cannot be read", async () => {
    const fake = installFake();
    fake.fail("timeline", "The video's record could not be read.");
    fake.answer("clips", null);
    const stores = createAppStores();
    expect(await stores.places.openProject("h")).toBe(false);
    expect(stores.library.get().homeError).toContain("The video's record could not be read.");
  });
});

describe("videos read for an arrangement from a slow drive", () => {
  it.each([
    ["dropped on the home", (stores: AppStores) => stores.places.openPaths(["/slow/a.mp4", "/slow/b.mp4"])],
    ["added to the arrangement", async (stores: AppStores) => {
      await stores.places.openPaths(["/v/x.mp4", "/v/y.mp4"]);
      return stores.places.addPathsToArrangement(["/slow/a.mp4"]);
    }],
  ])("go nowhere once another project is opened while they are read (%s)", async (_, read) => {
    const fake = installFake();
    const held: (() => void)[] = [];
    fake.answer("probe_video", (a: { path: string }) => {
      const probe = { fileHash: a.path.replace(/\W/g, ""), path: a.path, name: a.path, durationS: 60, width: 1920, height: 1080 };
      return a.path.startsWith("/slow/") ? new Promise((resolve) => held.push(() => resolve(probe))) : probe;
    });
    fake.answer("media", null).answer("clips", null).answer("reel", null);
    fake.answer("timeline", { fileHash: "h2", sourceFile: "/v/h2.mp4", runId: null, segments: [], durationS: 60 });
    const stores = createAppStores();
    const reading = read(stores);
    for (let i = 0; i < 5 && !held.length; i++) await flush();
    expect(held.length).toBe(1);
    expect(await stores.places.openProject("h2", "/v/h2.mp4")).toBe(true);
    for (let i = 0; i < 5; i++) {
      held.shift()?.();
      await flush();
    }
    await reading;
    const now = stores.places.get();
    expect(projectPaths(now)).toEqual(["/v/h2.mp4"]);
    expect(now).toMatchObject({ arranging: false, readingClips: false, project: { fileHash: "h2" } });
  });
});

describe("the home's error after an opening", () => {
  // Seventy projects: the newest page is in at once, the next one held until the test lets it land.
  function heldLibrary() {
    const fake = installFake();
    const list = Array.from({ length: 70 }, (_, i) => ({ file_hash: `h${i}`, name: `h${i}.mp4` }));
    let land = () => undefined as void;
    let fail = (_failure: unknown) => undefined as void;
    const held = new Promise<void>((resolve, reject) => {
      land = resolve;
      fail = reject;
    });
    fake.answer("library", async ({ after }: { after?: unknown }) => {
      if (after) await held;
      return list;
    });
    fake.answer("clips", null);
    fake.fail("timeline", refusal("other", "The database is locked."));
    fake.fail("probe_video", refusal("unreadable", "That file could not be read. (broken)"));
    return { fake, land, fail };
  }
  const openingError = "Tovu couldn't open that. The database is locked.";
  const read = async (stores: AppStores) => {
    for (let i = 0; i < 50 && stores.library.get().loading; i++) await flush();
    expect(stores.library.get().loading).toBe(false);
  };

  it.each([
    ["a card whose timeline is refused", (s: AppStores) => s.places.openProject("h3"), "Tovu couldn't open that. The database is locked."],
    ["a drop of unreadable files", (s: AppStores) => s.places.openPaths(["/v/a.mp4", "/v/b.mp4"]), "None of those files could be read."],
  ])("set by %s stays when the library's next page lands", async (_, open, sentence) => {
    const { land } = heldLibrary();
    const stores = createAppStores();
    const reading = stores.library.reload();
    await flush();
    expect(stores.library.get()).toMatchObject({ arriving: true, homeError: null });
    await open(stores);
    expect(stores.library.get().homeError).toBe(sentence);
    land();
    await reading;
    expect(stores.library.get()).toMatchObject({ arriving: false, homeError: sentence });
    expect(stores.library.get().entries).toHaveLength(70);
    expect(stores.places.place()).toBe("projects");
    expect(stores.places.get().project).toBeNull();
  });

  it("set by a drop gives way to the failure of a page of a read begun before it", async () => {
    const { fail } = heldLibrary();
    const stores = createAppStores();
    const reading = stores.library.reload();
    await flush();
    await stores.places.openPaths(["/v/a.mp4", "/v/b.mp4"]);
    expect(stores.library.get().homeError).toBe("None of those files could be read.");
    fail(refusal("other", "The disk is gone."));
    await reading;
    expect(stores.library.get()).toMatchObject({ arriving: false, homeError: "Tovu couldn't open that. The disk is gone." });
    expect(stores.library.get().entries).toHaveLength(60);
  });

  it.each([
    ["going home", (s: AppStores) => s.places.goHome()],
    ["the Library and back", (s: AppStores) => (s.places.enterLibrary(), s.places.goHome())],
  ])("goes with the reload of %s after it", async (_, away) => {
    const { land } = heldLibrary();
    land();
    const stores = createAppStores();
    await stores.library.reload();
    await stores.places.openProject("h3");
    expect(stores.library.get().homeError).toBe(openingError);
    away(stores);
    await read(stores);
    expect(stores.places.place()).toBe("projects");
    expect(stores.library.get()).toMatchObject({ homeError: null, arriving: false });
    expect(stores.library.get().entries).toHaveLength(70);
  });

  it("goes at the user's next opening, so a later trip home does not show it again", async () => {
    const { fake, land } = heldLibrary();
    land();
    const stores = createAppStores();
    await stores.places.openProject("h3");
    expect(stores.library.get().homeError).toBe("Tovu couldn't open that. The database is locked.");
    fake.answer("timeline", { fileHash: "h4", sourceFile: null, durationS: 60, runId: null, segments: [] });
    fake.answer("reel", null);
    expect(await stores.places.openProject("h4")).toBe(true);
    stores.places.goHome();
    await stores.library.reload();
    expect(stores.library.get().homeError).toBeNull();
  });
});

describe("the open project's videos and name", () => {
  const info = { fileHash: "h", path: "/v/probed.mp4", name: "probed.mp4", durationS: 60, width: 1920, height: 1080 };
  const project = { fileHash: "h", sourceFile: "/v/listed.mp4", durationS: 60, runId: null, segments: [] };
  const member = (path: string) => ({ path, name: path, fileHash: path, durationS: 10, strip: null, stripPath: null });

  it.each([
    ["a reel's members in order", { project, info, reelClips: [member("/v/b.mp4"), member("/v/a.mp4")] }, ["/v/b.mp4", "/v/a.mp4"]],
    ["the probed path", { project, info, reelClips: [] }, ["/v/probed.mp4"]],
    ["the timeline's source before the probe", { project, info: null, reelClips: null }, ["/v/listed.mp4"]],
    ["nothing when nothing is open", { project: null, info: null, reelClips: null }, []],
  ])("are %s", (_, state, paths) => {
    expect(projectPaths(state as never)).toEqual(paths);
  });

  it("names the video by what was given, its first source, or Video", () => {
    expect(videoNameOf("Lake", ["/a/b.mp4"])).toBe("Lake");
    expect(videoNameOf(null, ["/a/lake day.mp4"])).toBe("lake day");
    expect(videoNameOf(null, [])).toBe("Video");
  });
});

describe("a new cut from Made", () => {
  it.each([
    [false, "h", null],
    [true, "h", "Made a 0:40 highlight."],
    // Another video's run keeps its outcome, its failure too, to be said on that video.
    [false, "other", "Made a 0:40 highlight."],
  ])("with a run going %s of video %s, leaves the run's outcome as %s and shows Set up", (running, runOf, left) => {
    const stores = createAppStores();
    stores.run.update({ running, result: "Made a 0:40 highlight.", error: "It stopped.", job: { fileHash: runOf, sourcePath: "/v.mp4" } as never });
    stores.places.update({ project: { fileHash: "h" } as never });
    stores.places.showFace("results");
    stores.places.newCut();
    expect(stores.places.get().face).toBe("setup");
    expect(stores.run.get().result).toBe(left);
    expect(stores.run.get().error).toBe(left === null ? null : "It stopped.");
  });
});

describe("after a run", () => {
  it("asks the AI pass status again for the views showing it, since the run may have spent credits", async () => {
    const fake = installFake();
    fake.answer("ai_pass_status", { name: "ann@example.com", status: "active" });
    const stores = createAppStores();
    const stop = startApp(stores);
    const stopUse = stores.passStatus.use();
    await new Promise((resolve) => setTimeout(resolve, 0));
    const before = fake.commands().filter((c) => c === "ai_pass_status").length;
    stores.run.update({ finished: [{ id: 1, fileHash: "h" } as never] });
    await new Promise((resolve) => setTimeout(resolve, 0));
    expect(fake.commands().filter((c) => c === "ai_pass_status").length).toBe(before + 1);
    stopUse();
    stop();
  });
});

describe("renaming a project", () => {
  it("shows the rename that went through when the newest is refused: renamed twice, the second refused", async () => {
    const fake = installFake();
    let answerFirst!: () => void;
    fake.answer("rename_project", (a: { name: string }) =>
      a.name === "Trip" ? new Promise((resolve) => (answerFirst = () => resolve({ name: "Trip", moved: false, note: null }))) : Promise.reject(refusal("other", "That name is taken.")),
    );
    const stores = createAppStores();
    const first = stores.places.renameProject("h", "Trip");
    const second = stores.places.renameProject("h", "Trip!");
    await flush();
    answerFirst();
    await first;
    await expect(second).rejects.toBeTruthy();
    expect(stores.places.get().nameOverrides.h).toBe("Trip");
  });
});

describe("videos read for an arrangement", () => {
  // Each probe is held until the test lets it answer; a project "h" opens meanwhile.
  function held() {
    const fake = installFake();
    const waiting: (() => void)[] = [];
    fake.answer("probe_video", ({ path }: { path: string }) => new Promise((resolve) => waiting.push(() => resolve({ fileHash: path === "/v/h.mp4" ? "h" : path, name: path, durationS: 60, width: 1920, height: 1080 }))));
    fake.answer("media", null);
    fake.answer("timeline", { fileHash: "h", runId: null, segments: [], durationS: 60, sourceFile: "/v/h.mp4" });
    fake.answer("clips", null);
    fake.answer("reel", null);
    const answer = async () => {
      for (let i = 0; i < 20; i++) {
        waiting.splice(0).forEach((go) => go());
        await flush();
      }
    };
    return { answer };
  }

  it.each([
    ["a drop of several videos", (s: AppStores) => s.places.openPaths(["/v/a.mp4", "/v/b.mp4"])],
    ["videos added to the arrangement", async (s: AppStores) => {
      s.places.update({ arranging: true, reelClips: [{ path: "/v/c.mp4", name: "c", fileHash: "c", durationS: 9, strip: null, stripPath: null }] });
      await s.places.addPathsToArrangement(["/v/a.mp4", "/v/b.mp4"]);
    }],
  ])("from %s leave a project opened meanwhile as it is", async (_, read) => {
    const { answer } = held();
    const stores = createAppStores();
    const reading = read(stores);
    await flush();
    const opening = stores.places.openProject("h", "/v/h.mp4");
    await answer();
    await opening;
    await reading;
    await answer();
    expect(stores.places.place()).toBe("project");
    expect(stores.places.openHash()).toBe("h");
    expect(projectPaths(stores.places.get())).toEqual(["/v/h.mp4"]);
    expect(stores.places.get().readingClips).toBe(false);
  });
});

import { execFileSync } from "node:child_process";
import { beforeEach, describe, expect, expectTypeOf, it } from "vitest";
import { invoke } from "../core/bridge";
import { ErrorRing } from "../core/errorRing";
import { errorText } from "../core/format";
import { installFake, refusal, type FakeBridge } from "../test/fakeBridge";
import * as account from "./account";
import { onItsLines } from "../test/turns";
import { call, CommandFailure, failureKind, setErrorHook, shell, type ArgsOf, type BuiltinResult, type CommandName, type ResultOf } from "./call";
import * as clips from "./clips";
import * as cuts from "./cuts";
import * as desktop from "./desktop";
import * as library from "./library";
import * as media from "./media";
import { splitGrowing } from "./media";
import * as run from "./run";
import * as settings from "./settings";
import * as social from "./social";

let fake: FakeBridge;
beforeEach(() => {
  fake = installFake();
  setErrorHook(null);
});

const pipeline = (fileHash: string, paths: string[]): run.PipelineArgs => ({ fileHash, paths, duration: "auto", preset: "balanced", stills: 0, useApi: false, fast: false });

describe("the typed boundary", () => {
  it("the generated types are what contract/commands.json gives", () => {
    execFileSync("node", [new URL("../../scripts/commands-types.mjs", import.meta.url).pathname, "--check"]);
  });

  it("arguments and answers take the native declarations' types, under the key-case rule", () => {
    expectTypeOf<ArgsOf<"run_pipeline">["paths"]>().toEqualTypeOf<string[]>();
    expectTypeOf<ArgsOf<"run_pipeline">["fromS"]>().toEqualTypeOf<number | null | undefined>();
    expectTypeOf<ArgsOf<"set_clip_style">["style"]>().toHaveProperty("captionSize");
    expectTypeOf<ArgsOf<"set_brand_kits">["kits"][number]>().toHaveProperty("endCard");
    expectTypeOf<ResultOf<"rename_project">>().toEqualTypeOf<{ name: string; moved: boolean; note: string | null }>();
    expectTypeOf<ResultOf<"delete_project">>().toHaveProperty("copiesFreed");
    expectTypeOf<ResultOf<"settings">["clipStyle"]>().toHaveProperty("punchIns");
    expectTypeOf<ResultOf<"prepare_media">>().toEqualTypeOf<{ ok: boolean; code: number | null; detail: string | null }>();
    expectTypeOf<ResultOf<"remove_from_cut">>().toEqualTypeOf<null>();
    expectTypeOf<ResultOf<"timeline">["segments"][number]["llmScore"]>().toEqualTypeOf<number | null>();
    expectTypeOf<ResultOf<"reel">>().toEqualTypeOf<library.Reel | null>();
    expectTypeOf<ResultOf<"growing_preview">>().toEqualTypeOf<ArrayBuffer>();
    expectTypeOf<ResultOf<"pending_proposals">[number]>().toHaveProperty("sourceFile");
    // An open record: the engine's reply passed on, its looks declared and any other key taken as it came.
    expectTypeOf<ResultOf<"broll_looks">>().toEqualTypeOf<{ looks: unknown[]; [key: string]: unknown }>();
    expectTypeOf(library.renameCut).parameter(2).toEqualTypeOf<number | null | undefined>();
  });

  it("a field an answer does not have, or an option a built-in does not take, fails the type check", () => {
    const read = (timeline: ResultOf<"timeline">, results: ResultOf<"results">) => [
      timeline.candidateCount,
      // @ts-expect-error the timeline answer has no such field
      timeline.candidates,
      results.cutClips[0].heldInVideo,
      // @ts-expect-error a moment of the results has no such field
      results.cutClips[0].held,
    ];
    const operations = () => [
      shell("window.set_theme", { theme: "dark" }),
      // @ts-expect-error the theme is text or null
      shell("window.set_theme", { theme: 3 }),
      // @ts-expect-error the colour is needed
      shell("window.set_background_color", {}),
      // @ts-expect-error the open dialog takes no such option
      shell("dialog.open", { folders: true }),
      // @ts-expect-error the shell has no such operation
      shell("window.set_size", { width: 1 }),
    ];
    expect([read, operations].every((f) => typeof f === "function")).toBe(true);
    expectTypeOf<BuiltinResult<"window.opened_files">>().toEqualTypeOf<string[]>();
    expectTypeOf<BuiltinResult<"updater.check">>().toEqualTypeOf<{ version: string; currentVersion: string; body: string; date: string } | null>();
  });
});

describe("the key-case rule", () => {
  it("answers are read in camelCase unless the command's are kept", async () => {
    fake.answer("timeline", { file_hash: "h", run_id: 3, segments: [{ start_s: 1 }] });
    expect(await library.timeline("h")).toEqual({ fileHash: "h", runId: 3, segments: [{ startS: 1 }] });
    fake.answer("library", [{ file_hash: "a", clip_count: 2 }]);
    expect(await call("library")).toEqual([{ fileHash: "a", clipCount: 2 }]);
    fake.answer("clips", { file_hash: "h" });
    expect(await onItsLines("clips", { fileHash: "h" }, () => call("clips", { fileHash: "h" }))).toEqual({ file_hash: "h" });
  });

  it.each<[string, () => Promise<unknown>]>([
    ["clips", () => clips.clips("h")],
    ["edit_clip", () => clips.editClip("h", 1, 2, { kept: true })],
    ["suggest_broll", () => clips.suggestBroll("h", ["/v"], 1, 2)],
    ["broll_looks", () => clips.brollLooks("h", [], "9:16")],
    ["mcp_setup", () => account.mcpSetup()],
    ["archived_clips", () => library.archivedClips()],
  ])("%s answers as it came", async (command, wrapper) => {
    const answer = { clips: [{ start_s: 1, startS: 1 }], env: { TOVU_WORK_DIR: "/w" }, looks: [{ shot_id: 1 }] };
    fake.answer(command, answer);
    expect(await onItsLines(command as CommandName, { fileHash: "h" }, wrapper)).toEqual(answer);
  });
});

describe("wrappers send the arguments of their commands", () => {
  const cases: [string, () => Promise<unknown>, string, Record<string, unknown>][] = [
    ["setClipStyle", () => settings.setClipStyle({ captionSize: "m", punchIns: true, logo: "/l.png" }),
      "set_clip_style", { style: { caption_size: "m", punch_ins: true, logo: "/l.png" } }],
    ["setAdvanced", () => settings.setAdvanced({ leadIn: 1, fadeLength: 2 }), "set_advanced",
      { advanced: { lead_in: 1, fade_length: 2 } }],
    ["setBrandKits", () => settings.setBrandKits([{ id: "k1", endCard: "none" }], "Main"), "set_brand_kits",
      { kits: [{ id: "k1", end_card: "none" }], mainName: "Main" }],
    ["subscribeAi", () => account.subscribeAi(), "subscribe_ai", { signIn: true, email: null }],
    ["rateRun", () => cuts.rateRun(7, null, []), "rate_run", { runId: 7, rating: null, reasons: [] }],
    ["recut", () => cuts.recut(7, { captions: "pop" }, "k1"), "recut", { runId: 7, look: { captions: "pop" }, kit: "k1" }],
    ["openChangelog", () => desktop.openChangelog(), "open_known_page", { which: "changelog" }],
    ["revealNearest", () => desktop.revealNearest("/a"), "reveal", { path: "/a", nearest: true }],
    ["setWindowIcons", () => desktop.setWindowIcons([1], [2]), "set_window_icons", { taskbar: [1], title: [2] }],
    ["renameCut", () => library.renameCut("h", "n"), "rename_cut", { fileHash: "h", name: "n", runId: null }],
    ["results", () => library.results("h"), "results", { fileHash: "h", runId: null }],
    ["restoreRecents", () => library.restoreRecents(["h"]), "restore_recents", { fileHashes: ["h"], setUp: false }],
    ["setProjectStyle", () => settings.setProjectStyle("h", { hook: true }), "set_project_style",
      { fileHash: "h", style: { hook: true }, clear: false }],
    ["findClips", () => clips.findClips(["/v.mp4"]), "find_clips", { paths: ["/v.mp4"], ask: null }],
    ["prepareMedia", () => run.prepareMedia(["/v.mp4"]), "prepare_media", { paths: ["/v.mp4"], force: false }],
    ["runPipeline", () => run.runPipeline(pipeline("h", ["/v.mp4"]), null), "run_pipeline",
      { ...pipeline("h", ["/v.mp4"]), kit: null }],
    ["saveClips", () => clips.saveClips(["/v.mp4"], [1], { format: "9:16" }, undefined, null), "save_clips",
      { paths: ["/v.mp4"], ranks: [1], format: "9:16", captions: null, fileHash: null, kit: null }],
    ["postToYouTube", () => social.postToYouTube("/c.mp4", "t", "d", "f", { fileHash: "h", runId: 3 }), "post_to_youtube",
      { path: "/c.mp4", title: "t", description: "d", fallbackTitle: "f", private: false, mark: { fileHash: "h", runId: 3 } }],
    ["editClip", () => clips.editClip("h", 1, 2, { kept: true, cutWords: [[3, 4]] }), "edit_clip",
      { fileHash: "h", startS: 1, endS: 2, edit: { kept: true, cutWords: [[3, 4]] } }],
    ["postToInstagram", () => social.postToInstagram("/c.mp4", "cap", undefined, { fileHash: "h", startS: 1, endS: 2 }), "post_to_instagram",
      { path: "/c.mp4", caption: "cap", coverMs: null, mark: { fileHash: "h", startS: 1, endS: 2 } }],
  ];
  it.each(cases)("%s", async (_name, call, command, args) => {
    fake.answer(command, null);
    await onItsLines(command as CommandName, args, call);
    expect(fake.calls).toEqual([{ command, args }]);
  });

  it("engine renders carry the kit they are given", async () => {
    let chosen: string | null = "k9";
    for (const c of ["run_pipeline", "save_clips", "premake_clips", "recut"]) fake.answer(c, { ok: true });
    await onItsLines("run_pipeline", { fileHash: "h" }, () => run.runPipeline(pipeline("h", []), chosen));
    chosen = null;
    await onItsLines("recut", {}, () => cuts.recut(4, undefined, chosen));
    await onItsLines("premake_clips", { fileHash: "h" }, () => clips.premakeClips(["/v"], [1], null, "h", chosen));
    expect(fake.calls.map((c) => c.args.kit)).toEqual(["k9", null, null]);
    expect(fake.calls[2].args).toEqual({ paths: ["/v"], ranks: [1], format: null, captions: null, kit: null, fileHash: "h" });
  });

  it("clips answers are passed through without conversion", async () => {
    fake.answer("clips", { clips: [{ start_s: 1, startS: 1 }] });
    expect(await onItsLines("clips", { fileHash: "h" }, () => clips.clips("h"))).toEqual({ clips: [{ start_s: 1, startS: 1 }] });
  });
});

describe("growing preview bytes", () => {
  it("splits the 8-byte little-endian length from the file bytes", () => {
    const bytes = [0x10, 0x27, 0, 0, 0, 0, 0, 0, 7, 8, 9];
    const chunk = splitGrowing(bytes);
    expect(chunk.length).toBe(10000);
    expect(Array.from(chunk.bytes)).toEqual([7, 8, 9]);
    expect(splitGrowing(btoa(String.fromCharCode(...bytes))).length).toBe(10000);
    expect(splitGrowing([]).length).toBe(0);
  });

  it("the command's bytes reach the splitter untouched", async () => {
    fake.answer("growing_preview", new Uint8Array([3, 0, 0, 0, 0, 0, 0, 0, 1, 2, 3]).buffer);
    const chunk = await media.growingPreview("h", 0, 100);
    expect(chunk.length).toBe(3);
    expect(Array.from(chunk.bytes)).toEqual([1, 2, 3]);
  });
});

describe("failures, the error hook and ring", () => {
  it("hands failures to the hook and rethrows them with their sentence and kind", async () => {
    const ring = new ErrorRing();
    setErrorHook((command, failure) => ring.add(`${command}: ${errorText(failure)}`));
    const sentence = "Tovu couldn't open that file. (/home/ann/Videos/My trip.mp4)";
    fake.fail("probe_video", refusal("unreadable", sentence));
    const failure = await media.probeVideo("/x").catch((thrown: unknown) => thrown);
    expect(failure).toBeInstanceOf(CommandFailure);
    expect(failure).toMatchObject({ message: sentence, kind: "unreadable" });
    await expect(media.probeVideo("/x")).rejects.toThrow(sentence);
    expect(ring.snapshot()).toEqual(["probe_video: Tovu couldn't open that file. ((file).mp4)"]);
  });

  it.each<[string, unknown, string]>([
    ["a kind the bridge gave", refusal("busy", "Tovu is already working on something."), "busy"],
    ["an unknown command", undefined, "refused"],
    ["a failure without a kind", "Something else.", "other"],
    ["a kind this page does not know", refusal("lost", "Gone."), "other"],
  ])("%s keeps its kind", async (_name, thrown, kind) => {
    if (thrown !== undefined) fake.fail("restill", thrown);
    const failure = await onItsLines("restill", {}, () => run.restill(1)).catch((t: unknown) => t);
    expect(failureKind(failure)).toBe(kind);
  });

  it("the shell's refusals carry their kind too", async () => {
    // @ts-expect-error an operation the shell does not have, as an old page might ask
    await expect(shell("window.set_size", { width: 1 })).rejects.toMatchObject({ kind: "not_allowed" });
  });

  it("calls straight to the shell never reach the hook", async () => {
    const seen: string[] = [];
    setErrorHook((command) => seen.push(command));
    for (const command of ["window_ready", "taskbar_light", "set_window_icons", "set_dock_icon"]) fake.fail(command, "no");
    await expect(invoke("window_ready")).rejects.toBe("no");
    await expect(desktop.taskbarLight()).rejects.toThrow("no");
    await expect(desktop.setWindowIcons([1], [2])).rejects.toThrow("no");
    await expect(desktop.setDockIcon([3])).rejects.toThrow("no");
    expect(seen).toEqual([]);
    fake.fail("reveal", "gone");
    await expect(desktop.reveal("/a")).rejects.toThrow("gone");
    expect(seen).toEqual(["reveal"]);
  });
});

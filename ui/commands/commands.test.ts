import { beforeEach, describe, expect, expectTypeOf, it } from "vitest";
import { invoke } from "../core/bridge";
import { ErrorRing } from "../core/errorRing";
import { errorText } from "../core/format";
import { installFake, type FakeBridge } from "../test/fakeBridge";
import * as account from "./account";
import { call, invokeCamel, KEPT, setErrorHook } from "./call";
import * as clips from "./clips";
import * as cuts from "./cuts";
import * as desktop from "./desktop";
import * as library from "./library";
import * as media from "./media";
import { splitGrowing } from "./media";
import * as run from "./run";
import * as sets from "./sets";
import * as settings from "./settings";
import * as social from "./social";

let fake: FakeBridge;
beforeEach(() => {
  fake = installFake();
  setErrorHook(null);
});

describe("camelCase answers", () => {
  it("invokeCamel converts the answer of the command", async () => {
    fake.answer("library", [{ file_hash: "a", clip_count: 2 }]);
    expect(await invokeCamel("library")).toEqual([{ fileHash: "a", clipCount: 2 }]);
  });
});

describe("the key-case rule", () => {
  it("answers are read in camelCase unless the wrapper keeps them", async () => {
    fake.answer("timeline", { file_hash: "h", run_id: 3, segments: [{ start_s: 1 }] });
    expect(await library.timeline("h")).toEqual({ fileHash: "h", runId: 3, segments: [{ startS: 1 }] });
    fake.answer("x", { file_hash: "h" });
    expect(await call("x", {}, KEPT)).toEqual({ file_hash: "h" });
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
    expect(await wrapper()).toEqual(answer);
  });
});

describe("wrappers send the arguments of their commands", () => {
  const cases: [string, () => Promise<unknown>, string, Record<string, unknown>][] = [
    ["setClipStyle", () => settings.setClipStyle({ captionSize: "m", punchIns: true, logo: { pathName: "x" } }),
      "set_clip_style", { style: { caption_size: "m", punch_ins: true, logo: { pathName: "x" } } }],
    ["setAdvanced", () => settings.setAdvanced({ leadIn: 1, fadeLength: 2 }), "set_advanced",
      { advanced: { lead_in: 1, fade_length: 2 } }],
    ["setBrandKits", () => settings.setBrandKits([{ id: "k1", endCard: "none" }], "Main"), "set_brand_kits",
      { kits: [{ id: "k1", end_card: "none" }], mainName: "Main" }],
    ["subscribeAi", () => account.subscribeAi(), "subscribe_ai", { signIn: true, email: null }],
    ["setJoins", () => cuts.setJoins(7, "fade"), "set_joins", { runId: 7, style: "fade" }],
    ["setSourceRange", () => cuts.setSourceRange("h", { endS: 45 }), "set_source_range",
      { fileHash: "h", startS: null, endS: 45 }],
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
    ["runPipeline", () => run.runPipeline({ fileHash: "h", paths: ["/v.mp4"] }, null), "run_pipeline",
      { fileHash: "h", paths: ["/v.mp4"], kit: null }],
    ["saveClips", () => clips.saveClips(["/v.mp4"], [1], { format: "9:16" }, undefined, null), "save_clips",
      { paths: ["/v.mp4"], ranks: [1], format: "9:16", captions: null, fileHash: null, kit: null }],
    ["postToYouTube", () => social.postToYouTube("/c.mp4", "t", "d", "f", { fileHash: "h", runId: 3 }), "post_to_youtube",
      { path: "/c.mp4", title: "t", description: "d", fallbackTitle: "f", private: false, mark: { fileHash: "h", runId: 3 } }],
    ["setVerdict", () => sets.setVerdict("h", "b1", 2, "yes", { startS: 1, endS: 2 }), "set_verdict",
      { fileHash: "h", batch: "b1", ordinal: 2, verdict: "yes", startS: 1, endS: 2 }],
    ["clearVerdict", () => sets.clearVerdict("h", "2024-05-01T10:00", 3), "clear_verdict",
      { fileHash: "h", batch: "2024-05-01T10:00", ordinal: 3 }],
    ["postToInstagram", () => social.postToInstagram("/c.mp4", "cap", undefined, { fileHash: "h", startS: 1, endS: 2 }), "post_to_instagram",
      { path: "/c.mp4", caption: "cap", coverMs: null, mark: { fileHash: "h", startS: 1, endS: 2 } }],
  ];
  it.each(cases)("%s", async (_name, call, command, args) => {
    fake.answer(command, null);
    await call();
    expect(fake.calls).toEqual([{ command, args }]);
  });

  it("engine renders carry the kit they are given", async () => {
    let chosen: string | null = "k9";
    for (const c of ["run_pipeline", "save_clips", "premake_clips", "recut"]) fake.answer(c, { ok: true });
    await run.runPipeline({ fileHash: "h", paths: [] }, chosen);
    chosen = null;
    await cuts.recut(4, undefined, chosen);
    await clips.premakeClips(["/v"], [1], null, "h", chosen);
    expect(fake.calls.map((c) => c.args.kit)).toEqual(["k9", null, null]);
    expect(fake.calls[2].args).toEqual({ paths: ["/v"], ranks: [1], format: null, captions: null, kit: null, fileHash: "h" });
  });

  it("a proposal's batch is sent as text", () => {
    expectTypeOf(sets.setVerdict).parameter(1).toEqualTypeOf<string>();
    expectTypeOf(sets.clearVerdict).parameter(1).toEqualTypeOf<string>();
  });

  it("clips answers are passed through without conversion", async () => {
    fake.answer("clips", { clips: [{ start_s: 1, startS: 1 }] });
    expect(await clips.clips("h")).toEqual({ clips: [{ start_s: 1, startS: 1 }] });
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

describe("error hook and ring", () => {
  it("hands failures to the hook and rethrows them unchanged", async () => {
    const ring = new ErrorRing();
    setErrorHook((command, failure) => ring.add(`${command}: ${errorText(failure)}`));
    const failure = "Tovu couldn't open that file. (/home/ann/Videos/My trip.mp4)";
    fake.fail("probe_video", failure);
    await expect(media.probeVideo("/x")).rejects.toBe(failure);
    await expect(media.probeVideo("/x")).rejects.toBe(failure);
    expect(ring.snapshot()).toEqual(["probe_video: Tovu couldn't open that file. ((file).mp4)"]);
  });

  it("calls straight to the shell never reach the hook", async () => {
    const seen: string[] = [];
    setErrorHook((command) => seen.push(command));
    for (const command of ["window_ready", "taskbar_light", "set_window_icons", "set_dock_icon"]) fake.fail(command, "no");
    await expect(invoke("window_ready")).rejects.toBe("no");
    await expect(desktop.taskbarLight()).rejects.toBe("no");
    await expect(desktop.setWindowIcons([1], [2])).rejects.toBe("no");
    await expect(desktop.setDockIcon([3])).rejects.toBe("no");
    expect(seen).toEqual([]);
  });
});

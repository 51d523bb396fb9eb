import { beforeEach, describe, expect, it } from "vitest";
import { invoke } from "./bridge";
import { CommandApi, invokeCamel, setErrorHook, setKitSource, splitGrowing } from "./commands";
import { ErrorRing } from "./errorRing";
import { errorText } from "./format";
import { installFake, type FakeBridge } from "../test/fakeBridge";

let fake: FakeBridge;
beforeEach(() => {
  fake = installFake();
  setErrorHook(null);
  setKitSource(null);
});

describe("camelCase answers", () => {
  it("invokeCamel converts the answer of the command", async () => {
    fake.answer("library", [{ file_hash: "a", clip_count: 2 }]);
    expect(await invokeCamel("library")).toEqual([{ fileHash: "a", clipCount: 2 }]);
  });
});

describe("wrappers send the arguments of their commands", () => {
  const cases: [string, () => Promise<unknown>, string, Record<string, unknown>][] = [
    ["setClipStyle", () => CommandApi.setClipStyle({ captionSize: "m", punchIns: true, logo: { pathName: "x" } }),
      "set_clip_style", { style: { caption_size: "m", punch_ins: true, logo: { pathName: "x" } } }],
    ["setAdvanced", () => CommandApi.setAdvanced({ leadIn: 1, fadeLength: 2 }), "set_advanced",
      { advanced: { lead_in: 1, fade_length: 2 } }],
    ["setBrandKits", () => CommandApi.setBrandKits([{ id: "k1", endCard: "none" }], "Main"), "set_brand_kits",
      { kits: [{ id: "k1", end_card: "none" }], mainName: "Main" }],
    ["subscribeAi", () => CommandApi.subscribeAi(), "subscribe_ai", { signIn: true, email: null }],
    ["openChangelog", () => CommandApi.openChangelog(), "open_known_page", { which: "changelog" }],
    ["revealNearest", () => CommandApi.revealNearest("/a"), "reveal", { path: "/a", nearest: true }],
    ["renameCut", () => CommandApi.renameCut("h", "n"), "rename_cut", { fileHash: "h", name: "n", runId: null }],
    ["results", () => CommandApi.results("h"), "results", { fileHash: "h", runId: null }],
    ["restoreRecents", () => CommandApi.restoreRecents(["h"]), "restore_recents", { fileHashes: ["h"], setUp: false }],
    ["setProjectStyle", () => CommandApi.setProjectStyle("h", { hook: true }), "set_project_style",
      { fileHash: "h", style: { hook: true }, clear: false }],
    ["findClips", () => CommandApi.findClips(["/v.mp4"]), "find_clips", { paths: ["/v.mp4"], ask: null }],
    ["prepareMedia", () => CommandApi.prepareMedia(["/v.mp4"]), "prepare_media", { paths: ["/v.mp4"], force: false }],
    ["runPipeline", () => CommandApi.runPipeline({ fileHash: "h", paths: ["/v.mp4"] }), "run_pipeline",
      { fileHash: "h", paths: ["/v.mp4"], kit: null }],
    ["saveClips", () => CommandApi.saveClips(["/v.mp4"], [1], { format: "9:16" }), "save_clips",
      { paths: ["/v.mp4"], ranks: [1], format: "9:16", captions: null, fileHash: null, kit: null }],
    ["postToYouTube", () => CommandApi.postToYouTube("/c.mp4", "t", "d", "f"), "post_to_youtube",
      { path: "/c.mp4", title: "t", description: "d", fallbackTitle: "f", private: false }],
    ["setVerdict", () => CommandApi.setVerdict("h", 1, 2, "yes", { startS: 1, endS: 2 }), "set_verdict",
      { fileHash: "h", batch: 1, ordinal: 2, verdict: "yes", startS: 1, endS: 2 }],
    ["postToInstagram", () => CommandApi.postToInstagram("/c.mp4", "cap"), "post_to_instagram",
      { path: "/c.mp4", caption: "cap", coverMs: null }],
  ];
  it.each(cases)("%s", async (_name, call, command, args) => {
    fake.answer(command, null);
    await call();
    expect(fake.calls).toEqual([{ command, args }]);
  });

  it("engine renders carry the kit chosen when they are called", async () => {
    let chosen: string | null = "k9";
    setKitSource(() => chosen);
    for (const c of ["run_pipeline", "save_clips", "premake_clips", "recut"]) fake.answer(c, { ok: true });
    await CommandApi.runPipeline({ fileHash: "h" });
    chosen = null;
    await CommandApi.recut(4);
    await CommandApi.premakeClips(["/v"], [1], null, "h");
    expect(fake.calls.map((c) => c.args.kit)).toEqual(["k9", null, null]);
    expect(fake.calls[2].args).toEqual({ paths: ["/v"], ranks: [1], format: null, captions: null, kit: null, fileHash: "h" });
  });

  it("clips answers are passed through without conversion", async () => {
    fake.answer("clips", { clips: [{ start_s: 1, startS: 1 }] });
    expect(await CommandApi.clips("h")).toEqual({ clips: [{ start_s: 1, startS: 1 }] });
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
});

describe("error hook and ring", () => {
  it("hands failures to the hook and rethrows them unchanged", async () => {
    const ring = new ErrorRing();
    setErrorHook((command, failure) => ring.add(`${command}: ${errorText(failure)}`));
    const failure = "Tovu couldn't open that file. (/home/ann/Videos/My trip.mp4)";
    fake.fail("probe_video", failure);
    await expect(CommandApi.probeVideo("/x")).rejects.toBe(failure);
    await expect(CommandApi.probeVideo("/x")).rejects.toBe(failure);
    expect(ring.snapshot()).toEqual(["probe_video: Tovu couldn't open that file. (~/Videos/My (file).mp4)"]);
  });

  it("calls straight to the shell never reach the hook", async () => {
    const seen: string[] = [];
    setErrorHook((command) => seen.push(command));
    fake.fail("window_ready", "no");
    await expect(invoke("window_ready")).rejects.toBe("no");
    expect(seen).toEqual([]);
  });
});

// @vitest-environment jsdom
import { beforeEach, describe, expect, it } from "vitest";
import { installFake, type FakeBridge } from "../test/fakeBridge";
import {
  answersKey, cutsOf, DEFAULTS_KEY, findAsk, firstCutPending, freshAnswers, makeCuts, pipelineArgs, premakeFirst, ProjectAnswersStore, startSetUp,
  type ProjectAnswers,
} from "./projectAnswers";
import { Lines } from "./line";
import { createAppStores } from "./app";
import { peopleKey } from "../commands/stored";
import { removeTarget } from "../commands/people";
import { PeopleCast } from "../screens/People/peopleCast";
import type { CastRow } from "../screens/People/people";
import { cleanName, displayName } from "./projectNames";
import { fitLength, focusesFor, kindFromGuess, readKind, type Kind } from "./vocabulary";
import type { SettingsView } from "./settings";
import { settingsWith } from "../test/views";

let fake: FakeBridge;
beforeEach(() => {
  localStorage.clear();
  fake = installFake();
});

const store = (key: string, value: unknown) => localStorage.setItem(key, JSON.stringify(value));

describe("vocabulary", () => {
  it.each([
    ["stream", "vlog"],
    ["talk", "podcast"],
    ["auto", "vlog"],
    ["sport", "sport"],
    ["cooking", "vlog"],
    [undefined, "vlog"],
  ])("kind %s reads as %s", (value, kind) => expect(readKind(value)).toBe(kind));

  it("offers focuses per kind, in order", () => {
    expect(focusesFor("sport").map((f) => f.value)).toEqual(["", "action", "reactions", "funny"]);
    expect(focusesFor("other")).toHaveLength(7);
  });

  it.each([
    ["60s", 45, "30s"],
    ["30s", 4, "3s"],
    ["auto", 4, "auto"],
    ["3m", 181, "90s"],
    ["3m", 182, "3m"],
    ["60s", 0, "60s"],
    ["30s", 20, "12s"],
  ])("fitLength(%s, %s) is %s", (length, videoS, expected) => expect(fitLength(length, videoS)).toBe(expected));

  it.each<[object, Kind[], Kind]>([
    [{ guess: "podcast" }, ["interview", "vlog"], "interview"],
    [{ guess: "podcast" }, ["vlog"], "podcast"],
    [{ guess: "nonsense" }, ["sport", "vlog"], "sport"],
    [{ guess: "talk" }, ["podcast"], "podcast"],
    [{ guess: "holiday", confident: true }, ["sport"], "holiday"],
    [{ guess: "holiday", family: "action" }, ["vlog", "sport"], "sport"],
    [{ guess: "holiday", family: "moving-talk" }, ["sport"], "holiday"],
    [{ guess: "esports" }, [], "esports"],
  ])("guess %o for a user filming %o gives %s", (guess, kinds, expected) => {
    expect(kindFromGuess(guess, kinds)).toBe(expected);
  });
});

describe("stored answers", () => {
  it("a video without a stored make has no answers; bad storage reads as none", () => {
    store(answersKey("a"), { kind: "vlog" });
    localStorage.setItem(answersKey("b"), "{not json");
    store(answersKey("c"), [1, 2]);
    const kept = new ProjectAnswersStore();
    expect(["a", "b", "c", "d"].map((h) => kept.of(h, null))).toEqual([null, null, null, null]);
  });

  it("reads every record with today's values, one this version stored among them", () => {
    store(answersKey("h"), { make: "both", kind: "talk", focus: "opinions", count: 12, shape: "source", length: "short", captions: "subtitle" });
    store(DEFAULTS_KEY, { kind: "stream", kinds: ["auto"], count: 20 });
    const kept = new ProjectAnswersStore();
    expect(kept.of("h", null)).toMatchObject({ kind: "podcast", focus: "", count: 10, shape: "16:9", length: "60s", captions: "plain" });
    expect(kept.defaults()).toMatchObject({ kind: "vlog", count: 30 });
    expect(kept.defaults().kinds).toHaveLength(6);
    // A new user's project asks for the count it will read back as, from the first read on.
    expect(freshAnswers(null).count).toBe(10);
    kept.save("n", { ...freshAnswers(null), make: "both" });
    expect(kept.of("n", null)?.count).toBe(10);
  });

  it("fresh answers follow the defaults and the settings", () => {
    expect(freshAnswers(null)).toMatchObject({ kind: "holiday", make: "cut", count: 10, shape: "9:16", captions: "bold", cutLength: "auto", stills: 12, cutShape: "source", joins: "fade" });
    const settings = settingsWith({
      defaultMode: "creator", defaultOutput: "both", defaultStills: 7, defaultJoins: "cut", defaultLength: "60s",
      clipStyle: { format: "1:1", length: "30s", captions: "pop" }, advanced: { format: "16:9" },
    });
    expect(freshAnswers(settings)).toMatchObject({ kind: "podcast", make: "clips", stills: 12, joins: "cut", shape: "1:1", length: "30s", captions: "pop", cutLength: "60s", cutShape: "16:9" });
    expect(freshAnswers(settingsWith({ defaultOutput: "video", defaultStills: 24 })).stills).toBe(0);
    store(DEFAULTS_KEY, { kind: "sport", count: 10, focus: "nope" });
    expect(new ProjectAnswersStore().fresh(null)).toMatchObject({ kind: "sport", make: "cut", count: 10, focus: "" });
  });

  it("updates only videos with answers and removes only one video's keys, telling followers which changed", () => {
    const kept = new ProjectAnswersStore();
    const told: (string | null)[] = [];
    kept.subscribe(() => told.push(kept.get().changed));
    kept.change("none", { name: "x" });
    expect(localStorage.getItem(answersKey("none"))).toBeNull();
    store(answersKey("a"), { make: "cut" });
    store(answersKey("b"), { make: "cut" });
    localStorage.setItem("tovu-one-made-opened:a", "1");
    kept.change("a", { name: "Trip" });
    expect(kept.of("a", null)?.name).toBe("Trip");
    expect(JSON.parse(localStorage.getItem(answersKey("a"))!)).toEqual({ make: "cut", name: "Trip" });
    kept.remove("a");
    expect(kept.of("a", null)).toBeNull();
    expect(localStorage.getItem("tovu-one-made-opened:a")).toBeNull();
    expect(kept.of("b", null)).not.toBeNull();
    kept.saveDefaults(null, { count: 5 });
    expect(told).toEqual(["a", "a", null]);
  });

  it("a style change puts shape and captions into the answers and the rest into the store", () => {
    const sent: object[] = [];
    store(answersKey("h"), { make: "clips", shape: "9:16" });
    const kept = new ProjectAnswersStore();
    kept.changeStyle("h", { format: "1:1", captions: "pop", hook: false }, (rest) => sent.push(rest));
    expect(kept.of("h", null)).toMatchObject({ shape: "1:1", captions: "pop" });
    kept.changeStyle("other", { format: "1:1" }, (rest) => sent.push(rest));
    expect(sent).toEqual([{ hook: false }, { format: "1:1" }]);
  });
});

describe("defaults", () => {
  it("a patch of kinds makes the first the kind; a kind alone moves to the front", () => {
    const kept = new ProjectAnswersStore();
    kept.saveDefaults(null, { kinds: ["sport", "vlog"] });
    expect(JSON.parse(localStorage.getItem(DEFAULTS_KEY)!)).toMatchObject({ kind: "sport", kinds: ["sport", "vlog"], make: "cut", madeChosen: false });
    kept.saveDefaults(null, { kind: "vlog" });
    expect(JSON.parse(localStorage.getItem(DEFAULTS_KEY)!)).toMatchObject({ kind: "vlog", kinds: ["vlog", "sport"], make: "both" });
    kept.saveDefaults(null, { make: "clips" });
    kept.saveDefaults(null, { kind: "sport" });
    expect(JSON.parse(localStorage.getItem(DEFAULTS_KEY)!)).toMatchObject({ kind: "sport", make: "clips", madeChosen: true });
    expect(kept.defaults()).toMatchObject({ kind: "sport", make: "clips", madeChosen: true });
  });

  it.each<[string, SettingsView | null, object]>([
    ["a creator's", settingsWith({ defaultMode: "creator" }), { kind: "podcast", kinds: ["podcast"], make: "clips" }],
    ["anyone else's", null, { kind: "holiday", kinds: ["holiday"], make: "cut" }],
  ])("with no kind stored or given, the kind follows %s settings", (_who, settings, stored) => {
    new ProjectAnswersStore().saveDefaults(settings, { count: 5 });
    expect(JSON.parse(localStorage.getItem(DEFAULTS_KEY)!)).toMatchObject({ ...stored, count: 5 });
  });
});

describe("kind guess", () => {
  it("asks once and caches what it got", async () => {
    store(DEFAULTS_KEY, { kinds: ["interview", "vlog"] });
    fake.answer("guess_kind", { guess: "podcast", family: "talking", confident: true });
    const kept = new ProjectAnswersStore();
    expect(await kept.guessKind("h", ["/v.mp4"])).toBe("interview");
    expect(await kept.guessKind("h", ["/v.mp4"])).toBe("interview");
    expect(fake.commands()).toEqual(["guess_kind"]);
  });

  it("a failure or an empty guess gives nothing and is not cached", async () => {
    const kept = new ProjectAnswersStore();
    fake.fail("guess_kind", "no engine");
    expect(await kept.guessKind("h", ["/v.mp4"])).toBeNull();
    fake.answer("guess_kind", null);
    expect(await kept.guessKind("h", ["/v.mp4"])).toBeNull();
    expect(localStorage.getItem("tovu-one-guess-v3:h")).toBeNull();
  });
});

describe("engine arguments", () => {
  const answers = (patch: Partial<ProjectAnswers> = {}): ProjectAnswers => ({ ...freshAnswers(null), kind: "vlog", make: "both", ...patch });

  it("find_clips ask", () => {
    expect(findAsk(answers({ focus: "quiet", describe: "  the reveal ", count: 5, length: "30s" }), true)).toEqual({
      kind: "vlog", count: 5, focus: null, lookFor: "the reveal", length: "30s", fromS: null, toS: null, noPeople: false,
    });
    expect(findAsk(answers({ kind: "holiday", focus: "quiet", describe: "x" }), false)).toMatchObject({ kind: null, focus: "quiet", lookFor: null });
  });

  it("the main cut with chosen people, then an extra cut, each made in its own shape whatever the look's", () => {
    const a = answers({
      name: " Trip ", cutLength: "60s", stills: 6, focus: "funny", pace: "calm", mark: true, cutLook: { captions: "pop", shape: "source" },
      extraCuts: [{ id: "x1", name: " ", cutLength: "30s", cutShape: "9:16", joins: "cut" }],
    });
    const [main, extra] = cutsOf(a);
    const first = pipelineArgs({ fileHash: "h", paths: ["/v.mp4"], answers: a, ai: false, cut: main, index: 0, videoName: "v", targets: [3], at: "1.00,2.50" });
    expect(first).toEqual({
      summary: "a highlight of 1m and 6 stills", fileHash: "h", paths: ["/v.mp4"], duration: "60s", preset: "balanced",
      stills: 6, useApi: false, lookFor: "", fast: false, noCut: false, onlyManual: false, focus: "funny", at: "1.00,2.50",
      pace: "calm", targets: [3], featuring: "mostly", mark: true, joins: "fade", look: { captions: "pop", shape: "source" }, format: "source", name: "Trip",
    });
    const second = pipelineArgs({ fileHash: "h", paths: ["/v.mp4"], answers: a, ai: false, cut: extra, index: 1, videoName: "v", targets: [3] });
    expect(second).toMatchObject({ summary: "a highlight of 30s", stills: 0, duration: "30s", name: "v 30s", format: "9:16", joins: "cut", look: { captions: "pop", shape: "9:16" } });
    expect(second.targets).toBeUndefined();
  });

  it("stills alone", () => {
    const args = pipelineArgs({ fileHash: "h", paths: ["/v.mp4"], answers: answers({ make: "clips", stills: 12 }), ai: true, cut: null, index: 0, videoName: "v" });
    expect(args).toMatchObject({ summary: "12 stills", noCut: true, stills: 12 });
    expect(args.format).toBeUndefined();
    expect(cutsOf(answers({ make: "clips" }))).toEqual([]);
  });

  it("a highlight made ahead goes with the project's file hash, so it is named after the project", async () => {
    fake.answer("run_pipeline", { ok: true });
    await premakeFirst("h", ["/v.mp4"], answers({ name: "Trip", cutLength: "60s" }), false, "v", "k1", new Lines(), "1.00");
    expect(fake.lastCall()).toMatchObject({ command: "run_pipeline", args: { fileHash: "h", name: "Trip", premake: true, kit: "k1", at: "1.00" } });
    expect(fake.lastCall()?.args.summary).toBeUndefined();
  });

  it.each([
    [{}, true],
    [{ startedAt: "2024-01-01T10:00:00Z" }, true],
    [{ startedAt: "2024-01-01T10:00:00Z", cutMadeAt: "2024-01-01T09:00:00Z" }, true],
    [{ startedAt: "2024-01-01T10:00:00Z", cutMadeAt: "2024-01-01T10:05:00Z" }, false],
  ])("first highlight pending with %o: %s", (times, expected) => {
    expect(firstCutPending(answers(times))).toBe(expected);
  });
});

describe("project names", () => {
  it.each([
    ["  My\u0007trip \n day  ", "My trip day"],
    ["x".repeat(90), "x".repeat(80)],
    ["😀".repeat(85), "😀".repeat(80)],
  ])("cleanName(%j)", (input, expected) => expect(cleanName(input)).toBe(expected));

  it.each([
    [null, "Holiday 2023.mp4", "Holiday 2023"],
    ["Holiday 2023.mp4", "Holiday 2023.mp4", "Holiday 2023"],
    ["Our trip", "a.mp4", "Our trip"],
    [null, "Best_goals_ever [dQw4w9WgXcQ].mp4", "Best goals ever"],
    [null, "Short [abc].mp4", "Short [abc]"],
  ])("displayName(%s, %s) is %s", (name, file, expected) => expect(displayName(name, file)).toBe(expected));
});

describe("a highlight's start", () => {
  it("follows the people as stored once a change of them on its way has answered: Anyone, then Start at once", async () => {
    let targets = [{ id: 4 }];
    let cleared!: () => void;
    fake.answer("remove_target", () => new Promise((resolve) => (cleared = () => resolve((targets = [], null)))));
    fake.answer("targets", () => targets);
    fake.answer("run_pipeline", { ok: true });
    const stores = createAppStores();
    const anyone = stores.lines.of(peopleKey("h")).save(async () => {
      await removeTarget(4);
      return null;
    });
    const making = makeCuts("h", ["/v.mp4"], { ...freshAnswers(null), kind: "vlog", make: "cut" }, false, stores, "v");
    await new Promise((r) => setTimeout(r, 0));
    expect(fake.commands()).not.toContain("targets");
    cleared();
    await anyone;
    expect(await making).toBe(true);
    expect(fake.calls.find((c) => c.command === "run_pipeline")?.args.targets).toBeUndefined();
    stores.run.dispose();
  });

  it("goes with a person picked in Who just before it: the run waits for the pick to answer", async () => {
    let targets: { id: number }[] = [];
    let picked!: () => void;
    fake.answer("add_target", () => new Promise((resolve) => (picked = () => resolve((targets = [{ id: 7 }], 7)))));
    fake.answer("targets", () => targets);
    fake.answer("run_pipeline", { ok: true });
    const stores = createAppStores();
    const who = new PeopleCast("h", ["/v.mp4"], () => true, stores.lines.of(peopleKey("h")));
    const pick = who.toggle({ inCast: false, targetId: null, tile: { tS: 3, boxId: 1 }, nameKey: "b1" } as unknown as CastRow);
    // "Find the moments" at once.
    const making = startSetUp("h", ["/v.mp4"], { ...freshAnswers(null), kind: "vlog", make: "cut" }, false, stores, "v");
    await new Promise((r) => setTimeout(r, 0));
    expect(fake.commands()).not.toContain("run_pipeline");
    picked();
    await pick;
    expect(await making).toBe(true);
    expect(fake.calls.find((c) => c.command === "run_pipeline")?.args.targets).toEqual([7]);
    stores.run.dispose();
  });
});

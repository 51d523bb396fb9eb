import { describe, expect, it } from "vitest";
import type { MusicTrack } from "../../commands/music";
import { pressPart, readSound, savedSound, shownTracks, SOUND_DEFAULTS, soundMix, trackLine, trackNote, trackTooltip } from "./music";

const track = (id: string, extra: Partial<MusicTrack> = {}): MusicTrack => ({ id, title: id.toUpperCase(), artist: null, mood: null, licence: null, path: `/music/${id}.mp3`, mine: false, ...extra });
const url = (path: string) => "app://tovu/local" + path;

describe("the mix a clip's preview plays", () => {
  const tracks = [track("calm")];
  it("plays the chosen parts of the made length, with touching thirds as one span", () => {
    const mix = soundMix({ startS: 100, endS: 130, cuts: [[110, 116]] }, { ...SOUND_DEFAULTS, track: "calm", parts: ["opening", "middle"], voice: 90, music: 40 }, tracks, url);
    expect(mix).toEqual({ url: "app://tovu/local/music/calm.mp3", spans: [[0, 16]], level: 0.4, voice: 0.9, duck: true });
  });
  it("keeps only the voice level without a usable track, and mixes nothing otherwise", () => {
    expect(soundMix({ startS: 0, endS: 10 }, { ...SOUND_DEFAULTS, voice: 80 }, tracks, url)).toEqual({ url: "", spans: [], level: 0, voice: 0.8 });
    expect(soundMix({ startS: 0, endS: 10 }, { ...SOUND_DEFAULTS, track: "gone", voice: 80 }, tracks, url)?.level).toBe(0);
    expect(soundMix({ startS: 0, endS: 10 }, { ...SOUND_DEFAULTS, track: "calm", music: 0 }, tracks, url)).toBeNull();
    expect(soundMix({ startS: 0, endS: 10 }, null, tracks, url)).toBeNull();
  });
});

describe("sound settings", () => {
  it.each([
    ["nothing", undefined, null],
    ["an empty record", {}, SOUND_DEFAULTS],
    ["odd values", { track: 5, parts: ["ending", "loud"], voice: 250, music: "x", duck: 0 }, { track: null, parts: ["ending"], voice: 100, music: 35, duck: true }],
    ["a highlight's beat", { track: "a", beat: false }, { track: "a", beat: false }],
  ])("reads %s", (_name, raw, expected) => {
    const sound = readSound(raw);
    if (expected === null) expect(sound).toBeNull();
    else expect(sound).toMatchObject(expected);
  });
  it("are saved merged with the change, and as none when nothing differs from the original sound", () => {
    expect(savedSound(null, { voice: 80 })).toEqual({ ...SOUND_DEFAULTS, voice: 80 });
    expect(savedSound({ ...SOUND_DEFAULTS, track: "a", music: 50 }, { track: null })).toBeNull();
  });
  it("parts: from the whole clip one press picks that part; the last part stays", () => {
    expect(pressPart(["opening", "middle", "ending"], "middle")).toEqual(["middle"]);
    expect(pressPart(["middle"], "opening")).toEqual(["opening", "middle"]);
    expect(pressPart(["middle"], "middle")).toEqual(["middle"]);
  });
});

describe("the tracks shown", () => {
  const list = [track("a"), track("b", { mood: "Bright" }), track("c", { mine: true }), track("d", { artist: "Ana", licence: "CC BY 4.0" })];
  it("leave hidden ones out unless chosen and put favourites first", () => {
    expect(shownTracks(list, ["d"], ["a", "b"], "b").map((t) => t.id)).toEqual(["d", "b", "c"]);
  });
  it("describe themselves by favourite, owner, mood or artist", () => {
    expect(list.map((t, i) => trackLine(t, i === 2))).toEqual(["Tovu", "Bright", "★ Your track", "Ana"]);
    expect(trackTooltip(list[3])).toBe("D · Ana · CC BY 4.0");
    expect(trackNote(list[3])).toBe("D by Ana · CC BY 4.0, free to post.");
    expect(trackNote(list[2])).toBe("Use only music you have the rights to post. Your own tracks stay on this computer.");
  });
});

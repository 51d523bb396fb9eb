import { execFileSync } from "node:child_process";
import { mkdtempSync, readFileSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { boxAt, children, evictions, FragmentScanner, inWindow, type Fragment } from "./fragmentScanner";

// Box builders for hand-made files.
const be32 = (n: number) => [(n >>> 24) & 255, (n >>> 16) & 255, (n >>> 8) & 255, n & 255];
const text = (s: string) => Array.from(s, (c) => c.charCodeAt(0));
const box = (type: string, ...body: number[][]) => {
  const inner = body.flat();
  return [...be32(8 + inner.length), ...text(type), ...inner];
};
const full = (version: number, flags: number) => [version, (flags >> 16) & 255, (flags >> 8) & 255, flags & 255];
const zeros = (n: number) => new Array(n).fill(0);

/** A moov with one video track (id 1) and optionally a sound track, mvex with a trex default. */
function moov({ v1 = false, sound = false, avcC = false, trexDefault = 0 } = {}) {
  const tkhd = (id: number) => (v1 ? box("tkhd", full(1, 0), zeros(16), be32(id)) : box("tkhd", full(0, 0), zeros(8), be32(id)));
  const mdhd = (scale: number) => (v1 ? box("mdhd", full(1, 0), zeros(16), be32(scale)) : box("mdhd", full(0, 0), zeros(8), be32(scale)));
  const hdlr = (kind: string) => box("hdlr", full(0, 0), zeros(4), text(kind));
  const stsd = avcC ? box("stsd", box("avcC", [1, 0x4d, 0x40, 0x1f])) : box("stsd", zeros(4));
  const video = box("trak", tkhd(1), box("mdia", mdhd(1000), hdlr("vide"), stsd));
  const audio = box("trak", tkhd(2), box("mdia", mdhd(48000), hdlr("soun")));
  const trex = box("trex", full(0, 0), be32(1), be32(1), be32(trexDefault));
  return box("moov", box("mvex", trex), video, ...(sound ? [audio] : []));
}

/** A fragment of track 1 at `base` ms; `durations` per sample, or a count with tfhd/trex defaults. */
function fragment(base: number, opts: { durations?: number[]; count?: number; tfhdDefault?: number; baseV1?: boolean }) {
  const tfhdFlags = opts.tfhdDefault !== undefined ? 0x8 : 0;
  const tfhd = box("tfhd", full(0, tfhdFlags), be32(1), opts.tfhdDefault !== undefined ? be32(opts.tfhdDefault) : []);
  const tfdt = opts.baseV1 ? box("tfdt", full(1, 0), be32(0), be32(base)) : box("tfdt", full(0, 0), be32(base));
  const trun = opts.durations
    ? box("trun", full(0, 0x100 | 0x200 | 0x1), be32(opts.durations.length), be32(0), ...opts.durations.map((d) => [...be32(d), ...be32(10)]))
    : box("trun", full(0, 0), be32(opts.count ?? 0));
  return [...box("moof", box("traf", tfhd, tfdt, trun)), ...box("mdat", [1, 2, 3, 4])];
}

const bytes = (...parts: number[][]) => Uint8Array.from(parts.flat());

describe("box headers", () => {
  it("reads a 64-bit size with a 16-byte header, and stops at a size of 0", () => {
    const big = [...be32(1), ...text("free"), ...be32(0), ...be32(20), 9, 9, 9, 9];
    const b = bytes(big, box("skip", [1]), [...be32(0), ...text("mdat")], box("late", [2]));
    expect(boxAt(b, 0, b.length)).toEqual({ type: "free", start: 0, size: 20, header: 16 });
    expect(children(b, 0, b.length).map((c) => c.type)).toEqual(["free", "skip"]);
  });

  it("refuses sizes smaller than the header and boxes running past the range", () => {
    const b = bytes([...be32(4), ...text("bad!")]);
    expect(boxAt(b, 0, b.length)).toBeNull();
    expect(children(bytes(box("long", [1, 2, 3])), 0, 9)).toEqual([]);
  });
});

describe("the initialisation", () => {
  it.each([
    [{}, 'video/mp4; codecs="avc1.640028"'],
    [{ sound: true }, 'video/mp4; codecs="avc1.640028,mp4a.40.2"'],
    [{ avcC: true, v1: true }, 'video/mp4; codecs="avc1.4d401f"'],
  ])("of %o plays as %s", (opts, mime) => {
    const s = new FragmentScanner();
    s.push(bytes(moov(opts), fragment(0, { count: 2, tfhdDefault: 500 })));
    expect(s.init?.mime).toBe(mime);
    expect(s.init?.timescale).toBe(1000);
    expect(s.init?.videoTrack).toBe(1);
  });

  it("fails for a file without moov, and ignores what comes after", () => {
    const s = new FragmentScanner();
    s.push(bytes(box("ftyp", [1]), fragment(0, { count: 1, tfhdDefault: 10 })));
    expect(s.failed).toBe(true);
    expect(s.push(bytes(moov(), fragment(0, { count: 1, tfhdDefault: 10 })))).toEqual([]);
  });
});

describe("fragment timing", () => {
  it.each([
    ["per-sample durations", { durations: [400, 600] }, 1],
    ["the tfhd default", { count: 4, tfhdDefault: 250 }, 1],
    ["the trex default", { count: 5 }, 1],
    ["a 64-bit base time", { count: 5, baseV1: true }, 1],
  ])("adds %s", (_name, opts, seconds) => {
    const s = new FragmentScanner();
    const found = s.push(bytes(moov({ trexDefault: 200 }), fragment(2000, opts)));
    expect(found.map((f) => [f.fragment.t0, f.fragment.t1])).toEqual([[2, 2 + seconds]]);
    expect(s.readyS).toBe(2 + seconds);
  });

  it("keeps a box cut by a chunk in the tail and reports it whole with absolute positions", () => {
    const head = bytes(moov({ trexDefault: 100 }));
    const f1 = bytes(fragment(0, { count: 10 }));
    const f2 = bytes(fragment(1000, { count: 10 }));
    const all = bytes(Array.from(head), Array.from(f1), Array.from(f2));
    const s = new FragmentScanner();
    const cut = head.length + f1.length + 7;
    const first = s.push(all.slice(0, cut));
    const second = s.push(all.slice(cut));
    expect(first.map((f) => f.fragment)).toEqual([{ start: head.length, end: head.length + f1.length, t0: 0, t1: 1 }]);
    expect(second.map((f) => f.fragment)).toEqual([{ start: head.length + f1.length, end: all.length, t0: 1, t1: 2 }]);
    expect(Array.from(second[0].bytes)).toEqual(Array.from(f2));
    expect(s.offset).toBe(all.length);
  });
});

describe("a proxy written by ffmpeg", () => {
  let dir = "";
  let file = new Uint8Array(0);
  beforeAll(() => {
    dir = mkdtempSync(join(tmpdir(), "tovu-fmp4-"));
    const out = join(dir, "proxy.part.mp4");
    execFileSync("ffmpeg", [
      "-hide_banner", "-loglevel", "error", "-f", "lavfi", "-i", "testsrc2=size=160x90:rate=25:duration=6",
      "-f", "lavfi", "-i", "sine=frequency=440:duration=6", "-c:v", "libx264", "-preset", "ultrafast", "-g", "25",
      "-pix_fmt", "yuv420p", "-c:a", "aac", "-shortest", "-movflags", "+frag_keyframe+empty_moov+default_base_moof", "-f", "mp4", out,
    ]);
    file = new Uint8Array(readFileSync(out));
  });
  afterAll(() => rmSync(dir, { recursive: true, force: true }));

  it("gives the same fragments read whole or in small chunks, back to back in time", () => {
    const whole = new FragmentScanner();
    whole.push(file);
    const chunked = new FragmentScanner();
    for (let at = 0; at < file.length; at += 997) chunked.push(file.slice(at, at + 997));
    expect(chunked.fragments).toEqual(whole.fragments);
    expect(whole.init?.mime).toMatch(/^video\/mp4; codecs="avc1\.[0-9a-f]{6},mp4a\.40\.2"$/);
    expect(whole.fragments.length).toBeGreaterThanOrEqual(5);
    whole.fragments.forEach((f, i) => {
      if (i > 0) expect(f.t0).toBeCloseTo(whole.fragments[i - 1].t1, 3);
      expect(Array.from(file.slice(f.start, f.start + 8).slice(4))).toEqual(text("moof"));
    });
    expect(whole.readyS).toBeGreaterThan(5.5);
  });
});

describe("the window around the play position", () => {
  const frags: Fragment[] = Array.from({ length: 30 }, (_v, i) => ({ start: i, end: i + 1, t0: i * 10, t1: i * 10 + 10 }));

  it("holds 20 s behind and 60 s ahead", () => {
    expect(inWindow(frags, 100)).toEqual([8, 9, 10, 11, 12, 13, 14, 15]);
  });

  it("evicts runs beyond 40 s behind and 120 s ahead after a far seek", () => {
    const appended = [0, 1, 2, 3, 4, 5, 20, 29];
    expect(evictions(frags, appended, 100)).toEqual([
      { indexes: [0, 1, 2, 3, 4], from: 0, to: 50 },
      { indexes: [29], from: 290, to: 300 },
    ]);
  });
});

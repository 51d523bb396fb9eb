// Reads a fragmented MP4 as it grows: finds the initialisation (everything before the
// first `moof`) and indexes each fragment (a `moof` and the box after it) with its time.

export interface BoxHeader {
  type: string;
  start: number;
  size: number;
  header: number;
}

export interface InitSegment {
  bytes: Uint8Array;
  mime: string;
  videoTrack: number;
  timescale: number;
  defaultDuration: number;
}

export interface Fragment {
  start: number;
  end: number;
  t0: number;
  t1: number;
}

export interface PushedFragment {
  fragment: Fragment;
  bytes: Uint8Array;
}

export const DEFAULT_VIDEO_CODEC = "avc1.640028";
export const AUDIO_CODEC = "mp4a.40.2";

const u32 = (b: Uint8Array, p: number) => ((b[p] << 24) >>> 0) + (b[p + 1] << 16) + (b[p + 2] << 8) + b[p + 3];
const u64 = (b: Uint8Array, p: number) => u32(b, p) * 2 ** 32 + u32(b, p + 4);
const fourCc = (b: Uint8Array, p: number) => String.fromCharCode(b[p], b[p + 1], b[p + 2], b[p + 3]);

/** The box at p within a range ending at e, or null when none can be read there. */
export function boxAt(b: Uint8Array, p: number, e: number): BoxHeader | null {
  if (p + 8 > e) return null;
  let size = u32(b, p);
  let header = 8;
  const type = fourCc(b, p + 4);
  if (size === 1) {
    if (p + 16 > e) return null;
    size = u64(b, p + 8);
    header = 16;
  } else if (size === 0) {
    return null;
  }
  if (size < header) return null;
  return { type, start: p, size, header };
}

export function children(b: Uint8Array, a: number, e: number): BoxHeader[] {
  const out: BoxHeader[] = [];
  let p = a;
  for (;;) {
    const box = boxAt(b, p, e);
    if (!box || box.start + box.size > e) break;
    out.push(box);
    p += box.size;
  }
  return out;
}

const payload = (box: BoxHeader) => box.start + box.header;
const end = (box: BoxHeader) => box.start + box.size;

function child(b: Uint8Array, parent: BoxHeader, type: string): BoxHeader | null {
  return children(b, payload(parent), end(parent)).find((c) => c.type === type) ?? null;
}

const hex2 = (n: number) => n.toString(16).padStart(2, "0");

function videoCodec(b: Uint8Array, trak: BoxHeader): string {
  for (let p = trak.start; p + 8 <= end(trak); p++) {
    if (b[p] === 0x61 && b[p + 1] === 0x76 && b[p + 2] === 0x63 && b[p + 3] === 0x43) {
      return `avc1.${hex2(b[p + 5])}${hex2(b[p + 6])}${hex2(b[p + 7])}`;
    }
  }
  return DEFAULT_VIDEO_CODEC;
}

/** The initialisation from the bytes before the first `moof`; null when it can't be used. */
export function parseInit(b: Uint8Array): InitSegment | null {
  const top = children(b, 0, b.length);
  const moov = top.find((c) => c.type === "moov");
  if (!moov) return null;
  const trexDefaults = new Map<number, number>();
  const mvex = child(b, moov, "mvex");
  if (mvex) {
    for (const trex of children(b, payload(mvex), end(mvex)).filter((c) => c.type === "trex")) {
      trexDefaults.set(u32(b, payload(trex) + 4), u32(b, payload(trex) + 12));
    }
  }
  let hasSound = false;
  let video: { track: number; timescale: number; codec: string } | null = null;
  for (const trak of children(b, payload(moov), end(moov)).filter((c) => c.type === "trak")) {
    const tkhd = child(b, trak, "tkhd");
    const mdia = child(b, trak, "mdia");
    if (!tkhd || !mdia) continue;
    const track = u32(b, payload(tkhd) + (b[payload(tkhd)] === 1 ? 20 : 12));
    const mdhd = child(b, mdia, "mdhd");
    const hdlr = child(b, mdia, "hdlr");
    if (!mdhd || !hdlr) continue;
    const timescale = u32(b, payload(mdhd) + (b[payload(mdhd)] === 1 ? 20 : 12));
    const handler = fourCc(b, payload(hdlr) + 8);
    if (handler === "soun") hasSound = true;
    if (handler === "vide" && !video) video = { track, timescale, codec: videoCodec(b, trak) };
  }
  if (!video || video.timescale === 0) return null;
  const codecs = hasSound ? `${video.codec},${AUDIO_CODEC}` : video.codec;
  return {
    bytes: b,
    mime: `video/mp4; codecs="${codecs}"`,
    videoTrack: video.track,
    timescale: video.timescale,
    defaultDuration: trexDefaults.get(video.track) ?? 0,
  };
}

/** The fragment's times in seconds from its `moof`, or null when they can't be read. */
export function fragmentTimes(b: Uint8Array, moof: BoxHeader, init: InitSegment): { t0: number; t1: number } | null {
  for (const traf of children(b, payload(moof), end(moof)).filter((c) => c.type === "traf")) {
    const tfhd = child(b, traf, "tfhd");
    if (!tfhd) continue;
    let p = payload(tfhd);
    const flags = u32(b, p) & 0xffffff;
    if (u32(b, p + 4) !== init.videoTrack) continue;
    p += 8;
    if (flags & 0x1) p += 8;
    if (flags & 0x2) p += 4;
    const defaultDuration = flags & 0x8 ? u32(b, p) : init.defaultDuration;
    const tfdt = child(b, traf, "tfdt");
    if (!tfdt) return null;
    const base = b[payload(tfdt)] === 1 ? u64(b, payload(tfdt) + 4) : u32(b, payload(tfdt) + 4);
    let duration = 0;
    for (const trun of children(b, payload(traf), end(traf)).filter((c) => c.type === "trun")) {
      const q = payload(trun);
      const trunFlags = u32(b, q) & 0xffffff;
      const count = u32(b, q + 4);
      if (!(trunFlags & 0x100)) {
        duration += count * defaultDuration;
        continue;
      }
      let r = q + 8;
      if (trunFlags & 0x1) r += 4;
      if (trunFlags & 0x4) r += 4;
      const record = [0x100, 0x200, 0x400, 0x800].filter((f) => trunFlags & f).length * 4;
      for (let i = 0; i < count && r + 4 <= end(trun); i++, r += record) duration += u32(b, r);
    }
    return { t0: base / init.timescale, t1: (base + duration) / init.timescale };
  }
  return null;
}

export class FragmentScanner {
  offset = 0;
  init: InitSegment | null = null;
  fragments: Fragment[] = [];
  failed = false;
  private tail = new Uint8Array(0);
  private tailAt = 0;

  get readyS(): number {
    return this.fragments.length ? this.fragments[this.fragments.length - 1].t1 : 0;
  }

  push(chunk: Uint8Array): PushedFragment[] {
    if (this.failed) return [];
    const b = new Uint8Array(this.tail.length + chunk.length);
    b.set(this.tail, 0);
    b.set(chunk, this.tail.length);
    this.offset += chunk.length;
    const found: PushedFragment[] = [];
    let p = 0;
    if (!this.init) {
      let q = 0;
      let moofAt = -1;
      for (;;) {
        const box = boxAt(b, q, b.length);
        if (!box) break;
        if (box.type === "moof") {
          moofAt = q;
          break;
        }
        if (box.start + box.size > b.length) break;
        q += box.size;
      }
      if (moofAt < 0) {
        this.keep(b, 0);
        return found;
      }
      this.init = parseInit(b.slice(0, moofAt));
      if (!this.init) {
        this.failed = true;
        return found;
      }
      p = moofAt;
    }
    for (;;) {
      const box = boxAt(b, p, b.length);
      if (!box || box.start + box.size > b.length) break;
      if (box.type !== "moof") {
        p += box.size;
        continue;
      }
      const data = boxAt(b, p + box.size, b.length);
      if (!data || data.start + data.size > b.length) break;
      const times = fragmentTimes(b, box, this.init);
      const spanEnd = data.start + data.size;
      if (times) {
        const fragment = { start: this.tailAt + p, end: this.tailAt + spanEnd, ...times };
        this.fragments.push(fragment);
        found.push({ fragment, bytes: b.slice(p, spanEnd) });
      }
      p = spanEnd;
    }
    this.keep(b, p);
    return found;
  }

  private keep(b: Uint8Array, consumed: number): void {
    this.tail = b.slice(consumed);
    this.tailAt += consumed;
  }
}

export const WINDOW_BEHIND_S = 20;
export const WINDOW_AHEAD_S = 60;

/** Indexes of the fragments to hold around play position t, in order. */
export function inWindow(fragments: Fragment[], t: number): number[] {
  const out: number[] = [];
  fragments.forEach((f, i) => {
    if (f.t1 > t - WINDOW_BEHIND_S && f.t0 < t + WINDOW_AHEAD_S) out.push(i);
  });
  return out;
}

/** Runs of consecutive appended indexes far from t, each as a time range to remove. */
export function evictions(fragments: Fragment[], appended: Iterable<number>, t: number): { indexes: number[]; from: number; to: number }[] {
  const far = Array.from(appended)
    .filter((i) => fragments[i] && (fragments[i].t1 < t - 2 * WINDOW_BEHIND_S || fragments[i].t0 > t + 2 * WINDOW_AHEAD_S))
    .sort((a, b) => a - b);
  const runs: number[][] = [];
  for (const i of far) {
    const last = runs[runs.length - 1];
    if (last && last[last.length - 1] === i - 1) last.push(i);
    else runs.push([i]);
  }
  return runs.map((indexes) => ({ indexes, from: fragments[indexes[0]].t0, to: fragments[indexes[indexes.length - 1]].t1 }));
}

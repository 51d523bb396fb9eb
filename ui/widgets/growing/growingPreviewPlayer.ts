// Plays a proxy that the engine is still writing: reads the growing file in chunks, and
// feeds Media Source Extensions with only the fragments near the play position.
import type { GrowingChunk } from "../../commands/media";
import { evictions, FragmentScanner, inWindow } from "./fragmentScanner";

export const CHUNK_BYTES = 4 * 1024 * 1024;
export const PAUSE_MS = 600;

export type ChunkReader = (offset: number, max: number) => Promise<GrowingChunk>;

/** What the player needs of the page: a media source and object URLs (replaceable in tests). */
export interface MediaPlatform {
  createSource(): MediaSource;
  isTypeSupported(mime: string): boolean;
  createUrl(source: MediaSource): string;
  revokeUrl(url: string): void;
}

export const browserMedia: MediaPlatform = {
  createSource: () => new MediaSource(),
  isTypeSupported: (mime) => typeof MediaSource !== "undefined" && MediaSource.isTypeSupported(mime),
  createUrl: (source) => URL.createObjectURL(source),
  revokeUrl: (url) => URL.revokeObjectURL(url),
};

/** Runs one source-buffer operation and waits for its end. */
function buffered(buffer: SourceBuffer, operation: () => void): Promise<void> {
  return new Promise((resolve, reject) => {
    const done = () => {
      buffer.removeEventListener("updateend", done);
      buffer.removeEventListener("error", failed);
      resolve();
    };
    const failed = () => {
      buffer.removeEventListener("updateend", done);
      buffer.removeEventListener("error", failed);
      reject(new Error("append failed"));
    };
    buffer.addEventListener("updateend", done);
    buffer.addEventListener("error", failed);
    try {
      operation();
    } catch (e) {
      buffer.removeEventListener("updateend", done);
      buffer.removeEventListener("error", failed);
      reject(e);
    }
  });
}

const isQuota = (e: unknown) => !!e && typeof e === "object" && (e as { name?: unknown }).name === "QuotaExceededError";

export class GrowingPreviewPlayer {
  private live = true;
  private source!: MediaSource;
  private buffer: SourceBuffer | null = null;
  private url = "";
  private scanner = new FragmentScanner();
  private appended = new Set<number>();
  private held = new Map<number, Uint8Array>();
  private wake: (() => void) | null = null;
  private reported = -1;
  private readonly onSeeking = () => this.wake?.();

  constructor(
    private video: HTMLVideoElement,
    private read: ChunkReader,
    private durationS: number,
    private onReady: (readyS: number) => void,
    private media: MediaPlatform = browserMedia,
  ) {
    video.addEventListener("seeking", this.onSeeking);
    this.attach();
    void this.loop();
  }

  stop(): void {
    this.live = false;
    this.video.removeEventListener("seeking", this.onSeeking);
    this.wake?.();
    if (this.url) this.media.revokeUrl(this.url);
  }

  private attach(): void {
    if (this.url) this.media.revokeUrl(this.url);
    this.source = this.media.createSource();
    this.buffer = null;
    this.url = this.media.createUrl(this.source);
    this.video.src = this.url;
  }

  private restart(): void {
    this.scanner = new FragmentScanner();
    this.appended.clear();
    this.held.clear();
    this.reported = -1;
    this.attach();
  }

  private sleep(ms: number): Promise<void> {
    return new Promise((resolve) => {
      const timer = setTimeout(finish, ms);
      function finish() {
        clearTimeout(timer);
        resolve();
      }
      this.wake = () => {
        this.wake = null;
        finish();
      };
    });
  }

  private waitOpen(source: MediaSource): Promise<boolean> {
    if (source.readyState === "open") return Promise.resolve(true);
    return new Promise((resolve) => {
      const opened = () => {
        source.removeEventListener("sourceopen", opened);
        resolve(this.live && source === this.source);
      };
      source.addEventListener("sourceopen", opened);
    });
  }

  private async loop(): Promise<void> {
    while (this.live) {
      let full = false;
      try {
        const result = await this.pass();
        if (result === "end") break;
        if (result === "again") continue;
        full = result === "full";
      } catch {
        // a pass that failed is tried again after the pause
      }
      if (!this.live) break;
      if (!full) await this.sleep(PAUSE_MS);
    }
  }

  /** One pass of reading and appending; says whether to end, go again at once, or pause. */
  private async pass(): Promise<"end" | "again" | "full" | "pause"> {
    const chunk = await this.read(this.scanner.offset, CHUNK_BYTES);
    if (!this.live) return "end";
    if (chunk.length > 0 && chunk.length < this.scanner.offset) {
      this.restart();
      return "again";
    }
    const t = this.video.currentTime || 0;
    if (chunk.length > 0 && chunk.bytes.length) {
      const first = this.scanner.fragments.length;
      this.scanner.push(chunk.bytes).forEach((found, k) => {
        if (inWindow([found.fragment], t).length) this.held.set(first + k, found.bytes);
      });
    }
    const full = chunk.bytes.length >= CHUNK_BYTES;
    if (this.scanner.failed) return "end";
    if (this.buffer && this.source.readyState === "closed") return "end";

    const init = this.scanner.init;
    if (init && !this.buffer) {
      const source = this.source;
      if (!(await this.waitOpen(source))) return "again";
      if (!this.media.isTypeSupported(init.mime)) return "end";
      const buffer = source.addSourceBuffer(init.mime);
      this.buffer = buffer;
      if (this.durationS > 0) source.duration = this.durationS;
      await buffered(buffer, () => buffer.appendBuffer(init.bytes as Uint8Array<ArrayBuffer>));
    }

    if (this.buffer) await this.appendAround(this.buffer, this.video.currentTime || 0);
    return full ? "full" : "pause";
  }

  private async appendAround(buffer: SourceBuffer, t: number): Promise<void> {
    const fragments = this.scanner.fragments;
    const wanted = inWindow(fragments, t);
    appending: for (const index of wanted) {
      if (this.appended.has(index)) continue;
      let bytes = this.held.get(index) ?? null;
      if (!bytes) bytes = await this.readRange(fragments[index].start, fragments[index].end);
      if (!bytes || !this.live) break;
      const data = bytes;
      try {
        await buffered(buffer, () => buffer.appendBuffer(data as Uint8Array<ArrayBuffer>));
      } catch (e) {
        if (isQuota(e)) await this.evict(buffer, t);
        break appending;
      }
      this.appended.add(index);
      this.held.delete(index);
    }
    const keep = new Set(wanted);
    for (const index of Array.from(this.held.keys())) if (!keep.has(index)) this.held.delete(index);
    await this.evict(buffer, t);
    // A stopped player tells its caller nothing more: the video may be playing another source by now.
    if (this.live && this.appended.size > 0 && this.scanner.readyS !== this.reported) {
      this.reported = this.scanner.readyS;
      this.onReady(this.reported);
    }
  }

  private async readRange(from: number, to: number): Promise<Uint8Array | null> {
    const out = new Uint8Array(to - from);
    let at = from;
    while (at < to) {
      const chunk = await this.read(at, Math.min(CHUNK_BYTES, to - at));
      if (!chunk.bytes.length) return null;
      out.set(chunk.bytes.subarray(0, to - at), at - from);
      at += chunk.bytes.length;
    }
    return out;
  }

  private async evict(buffer: SourceBuffer, t: number): Promise<void> {
    for (const run of evictions(this.scanner.fragments, this.appended, t)) {
      if (run.to > run.from) await buffered(buffer, () => buffer.remove(run.from, run.to));
      for (const i of run.indexes) this.appended.delete(i);
    }
  }
}

import { afterEach, describe, expect, it, vi } from "vitest";
import type { GrowingChunk } from "../../commands/media";
import { box, fileOf, frag, MOOV } from "../../test/growingFile";
import { GrowingPreviewPlayer, type MediaPlatform } from "./growingPreviewPlayer";

class FakeBuffer extends EventTarget {
  appends: Uint8Array[] = [];
  removed: [number, number][] = [];
  appendBuffer(data: Uint8Array) {
    this.appends.push(data);
    queueMicrotask(() => this.dispatchEvent(new Event("updateend")));
  }
  remove(from: number, to: number) {
    this.removed.push([from, to]);
    queueMicrotask(() => this.dispatchEvent(new Event("updateend")));
  }
}

class FakeSource extends EventTarget {
  readyState = "closed";
  duration = NaN;
  buffers: FakeBuffer[] = [];
  addSourceBuffer() {
    const b = new FakeBuffer();
    this.buffers.push(b);
    return b;
  }
  open() {
    this.readyState = "open";
    this.dispatchEvent(new Event("sourceopen"));
  }
}

function setUp(file: { bytes: Uint8Array }) {
  const sources: FakeSource[] = [];
  const media: MediaPlatform = {
    createSource: () => {
      const s = new FakeSource();
      sources.push(s);
      queueMicrotask(() => s.open());
      return s as unknown as MediaSource;
    },
    isTypeSupported: () => true,
    createUrl: () => `blob:${sources.length}`,
    revokeUrl: () => undefined,
  };
  const video = Object.assign(new EventTarget(), { currentTime: 0, src: "" }) as unknown as HTMLVideoElement;
  const read = vi.fn(async (offset: number, max: number): Promise<GrowingChunk> => ({
    length: file.bytes.length,
    bytes: file.bytes.slice(offset, offset + max),
  }));
  const ready: number[] = [];
  const player = new GrowingPreviewPlayer(video, read, 30, (s) => ready.push(s), media);
  return { sources, video, read, ready, player };
}

afterEach(() => {
  vi.useRealTimers();
  vi.restoreAllMocks();
});

describe("the growing preview player", () => {
  it("appends the init and the fragments, reports the ready time only when it grows, and starts over when the file shrinks", async () => {
    vi.useFakeTimers();
    const file = { bytes: Uint8Array.from(MOOV) };
    const { sources, video, ready, player } = setUp(file);
    await vi.advanceTimersByTimeAsync(1300);
    expect(ready).toEqual([]);
    expect(sources[0].buffers).toEqual([]);

    file.bytes = fileOf(3);
    await vi.advanceTimersByTimeAsync(700);
    expect(video.src).toBe("blob:1");
    expect(sources[0].duration).toBe(30);
    expect(sources[0].buffers[0].appends.length).toBe(4);
    expect(ready).toEqual([3]);

    await vi.advanceTimersByTimeAsync(1300);
    expect(ready).toEqual([3]);
    file.bytes = fileOf(5);
    await vi.advanceTimersByTimeAsync(700);
    expect(ready).toEqual([3, 5]);

    file.bytes = fileOf(2);
    await vi.advanceTimersByTimeAsync(700);
    expect(sources.length).toBe(2);
    expect(video.src).toBe("blob:2");
    expect(ready).toEqual([3, 5, 2]);
    player.stop();
  });

  it("after a far seek reads the fragments there again by position and evicts those far behind", async () => {
    vi.useFakeTimers();
    const file = { bytes: fileOf(200) };
    const { sources, video, read, player } = setUp(file);
    await vi.advanceTimersByTimeAsync(700);
    const buffer = sources[0].buffers[0];
    expect(buffer.appends.length).toBe(1 + 60);

    video.currentTime = 150;
    video.dispatchEvent(new Event("seeking"));
    await vi.advanceTimersByTimeAsync(10);
    expect(buffer.removed).toEqual([[0, 60]]);
    // 130 .. 199 are now held; those past the first read's window came back by position
    expect(buffer.appends.length).toBe(1 + 60 + 70);
    expect(read.mock.calls.some(([offset, max]) => offset > 0 && max < 100)).toBe(true);
    player.stop();
  });

  it("reports nothing once stopped, though an append was on its way when it stopped", async () => {
    vi.useFakeTimers();
    let stop = () => undefined as void;
    const append = FakeBuffer.prototype.appendBuffer;
    vi.spyOn(FakeBuffer.prototype, "appendBuffer").mockImplementation(function (this: FakeBuffer, data: Uint8Array) {
      append.call(this, data);
      // The widget goes (the finished proxy takes over) while the first fragment is being appended.
      if (this.appends.length === 2) stop();
    });
    const { ready, player } = setUp({ bytes: fileOf(3) });
    stop = () => player.stop();
    await vi.advanceTimersByTimeAsync(3000);
    expect(ready).toEqual([]);
  });

  it("stops for good on a file it can't read, and a stop ends the reading", async () => {
    vi.useFakeTimers();
    const file = { bytes: Uint8Array.from([...box("ftyp", [1]), ...frag(0)]) };
    const { read, player } = setUp(file);
    await vi.advanceTimersByTimeAsync(3000);
    expect(read).toHaveBeenCalledTimes(1);

    const other = setUp({ bytes: Uint8Array.from(MOOV) });
    await vi.advanceTimersByTimeAsync(10);
    other.player.stop();
    const calls = other.read.mock.calls.length;
    await vi.advanceTimersByTimeAsync(3000);
    expect(other.read.mock.calls.length).toBe(calls);
    player.stop();
  });
});

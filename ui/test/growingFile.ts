// A growing file as the engine writes a proxy: a moov and 1-second fragments of track 1
// (timescale 1000), for the growing preview's tests.
const be32 = (n: number) => [(n >>> 24) & 255, (n >>> 16) & 255, (n >>> 8) & 255, n & 255];
const text = (s: string) => Array.from(s, (c) => c.charCodeAt(0));
export const box = (type: string, ...body: number[][]) => [...be32(8 + body.flat().length), ...text(type), ...body.flat()];
const full = [0, 0, 0, 0];
export const MOOV = box(
  "moov",
  box("mvex", box("trex", full, be32(1), be32(1), be32(1000))),
  box("trak", box("tkhd", full, new Array(8).fill(0), be32(1)), box("mdia", box("mdhd", full, new Array(8).fill(0), be32(1000)), box("hdlr", full, [0, 0, 0, 0], text("vide")))),
);
export const frag = (i: number) => [...box("moof", box("traf", box("tfhd", full, be32(1)), box("tfdt", full, be32(i * 1000)), box("trun", full, be32(1)))), ...box("mdat", [i])];
/** The first n seconds of the file. */
export const fileOf = (n: number) => Uint8Array.from([...MOOV, ...Array.from({ length: n }, (_v, i) => frag(i)).flat()]);

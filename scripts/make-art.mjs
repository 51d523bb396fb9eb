#!/usr/bin/env node
// Draws Tovu's own pictures: the window icons (PNG) and the onboarding pictures (PNG, then
// WebP through ffmpeg) into ui/public, and the icons the desktop shows for the installed app
// (the light window icon in the hicolor sizes) into packaging/icons.
// Deterministic: the same script gives the same files.
// Usage: node scripts/make-art.mjs
import { deflateSync } from 'node:zlib';
import { mkdirSync, writeFileSync, rmSync } from 'node:fs';
import { execFileSync } from 'node:child_process';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';

const repo = join(dirname(fileURLToPath(import.meta.url)), '..');
const root = join(repo, 'ui', 'public');

// ---- PNG writing ----
const crcTable = Array.from({ length: 256 }, (_, n) => {
  let c = n;
  for (let k = 0; k < 8; k++) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
  return c >>> 0;
});
function crc32(buf) {
  let c = 0xffffffff;
  for (const b of buf) c = crcTable[(c ^ b) & 0xff] ^ (c >>> 8);
  return (c ^ 0xffffffff) >>> 0;
}
function chunk(type, data) {
  const out = Buffer.alloc(12 + data.length);
  out.writeUInt32BE(data.length, 0);
  out.write(type, 4, 'ascii');
  data.copy(out, 8);
  out.writeUInt32BE(crc32(out.subarray(4, 8 + data.length)), 8 + data.length);
  return out;
}
function png(width, height, rgba) {
  const header = Buffer.alloc(13);
  header.writeUInt32BE(width, 0);
  header.writeUInt32BE(height, 4);
  header[8] = 8;
  header[9] = 6; // RGBA
  const raw = Buffer.alloc((width * 4 + 1) * height);
  for (let y = 0; y < height; y++) {
    raw[y * (width * 4 + 1)] = 0;
    rgba.copy(raw, y * (width * 4 + 1) + 1, y * width * 4, (y + 1) * width * 4);
  }
  return Buffer.concat([
    Buffer.from([137, 80, 78, 71, 13, 10, 26, 10]),
    chunk('IHDR', header),
    chunk('IDAT', deflateSync(raw, { level: 9 })),
    chunk('IEND', Buffer.alloc(0)),
  ]);
}

// ---- drawing with signed distances, 4x4 supersampled ----
const hex = (h) => [1, 3, 5].map((i) => parseInt(h.slice(i, i + 2), 16));
const mix = (a, b, t) => a.map((v, i) => v + (b[i] - v) * t);
const clamp = (v, lo = 0, hi = 1) => Math.min(hi, Math.max(lo, v));

function render(width, height, shade) {
  const out = Buffer.alloc(width * height * 4);
  const n = 4;
  for (let y = 0; y < height; y++) {
    for (let x = 0; x < width; x++) {
      let r = 0, g = 0, b = 0, a = 0;
      for (let sy = 0; sy < n; sy++) {
        for (let sx = 0; sx < n; sx++) {
          const [cr, cg, cb, ca] = shade((x + (sx + 0.5) / n) / width, (y + (sy + 0.5) / n) / height);
          r += cr * ca; g += cg * ca; b += cb * ca; a += ca;
        }
      }
      const i = (y * width + x) * 4;
      out[i] = a ? Math.round(r / a) : 0;
      out[i + 1] = a ? Math.round(g / a) : 0;
      out[i + 2] = a ? Math.round(b / a) : 0;
      out[i + 3] = Math.round((a / (n * n)) * 255);
    }
  }
  return out;
}

const roundedBox = (x, y, cx, cy, hw, hh, r) => {
  const qx = Math.abs(x - cx) - hw + r, qy = Math.abs(y - cy) - hh + r;
  return Math.hypot(Math.max(qx, 0), Math.max(qy, 0)) + Math.min(Math.max(qx, qy), 0) - r;
};
function triangle(x, y, ax, ay, bx, by, cx, cy) {
  const side = (px, py, qx, qy) => (x - px) * (qy - py) - (y - py) * (qx - px);
  const s1 = side(ax, ay, bx, by), s2 = side(bx, by, cx, cy), s3 = side(cx, cy, ax, ay);
  return (s1 >= 0 && s2 >= 0 && s3 >= 0) || (s1 <= 0 && s2 <= 0 && s3 <= 0);
}

// The mark: a rounded tile, two brackets that keep a moment, and a play wedge between them.
function icon(size, base, glow, ink) {
  const a = hex(base), b = hex(glow), c = hex(ink);
  return png(size, size, render(size, size, (u, v) => {
    if (roundedBox(u, v, 0.5, 0.5, 0.46, 0.46, 0.2) > 0) return [0, 0, 0, 0];
    let col = mix(a, b, clamp((u + v) / 2));
    const bracket = (cx, dir) =>
      roundedBox(u, v, cx, 0.5, 0.035, 0.25, 0.02) <= 0 ||
      roundedBox(u, v, cx + dir * 0.06, 0.27, 0.06, 0.035, 0.02) <= 0 ||
      roundedBox(u, v, cx + dir * 0.06, 0.73, 0.06, 0.035, 0.02) <= 0;
    if (bracket(0.24, 1) || bracket(0.76, -1) || triangle(u, v, 0.42, 0.36, 0.42, 0.64, 0.62, 0.5)) col = c;
    return [...col, 1];
  }));
}

// A 16:9 scene: sky, sun, two hill lines, and a frame of the brand colour.
function scene(w, h, sky1, sky2, sunAt, hill1, hill2, seed) {
  const s1 = hex(sky1), s2 = hex(sky2), h1 = hex(hill1), h2 = hex(hill2), sun = hex('#fff4d6');
  return png(w, h, render(w, h, (u, v) => {
    let col = mix(s1, s2, v);
    const d = Math.hypot((u - sunAt[0]) * (w / h), v - sunAt[1]);
    if (d < 0.09) col = sun;
    else if (d < 0.2) col = mix(col, sun, (0.2 - d) * 2.5);
    const far = 0.62 + 0.06 * Math.sin(u * 7 + seed) + 0.03 * Math.sin(u * 17 + seed * 2);
    const near = 0.78 + 0.05 * Math.sin(u * 5 + seed * 3) + 0.02 * Math.sin(u * 23 + seed);
    if (v > far) col = mix(h1, col, 0.25);
    if (v > near) col = h2;
    return [...col, 1];
  }));
}

// A strip of frames: the highlight cut.
function strip(w, h) {
  const ground = hex('#1c1430'), holes = hex('#f4f0fa');
  const frames = ['#6a3fb5', '#3f7d46', '#a988ec', '#e0845c', '#4a1f98'].map(hex);
  return png(w, h, render(w, h, (u, v) => {
    if (v < 0.16 || v > 0.84) {
      const hx = (u * 24) % 1, hy = v < 0.5 ? v / 0.16 : (1 - v) / 0.16;
      return [...(hx > 0.3 && hx < 0.7 && hy > 0.3 && hy < 0.7 ? holes : ground), 1];
    }
    const k = Math.min(4, Math.floor(u * 5)), fu = u * 5 - k;
    if (fu < 0.04 || fu > 0.96) return [...ground, 1];
    const fv = (v - 0.16) / 0.68;
    return [...mix(frames[k], hex('#fff4d6'), clamp(0.6 - fv) * 0.6), 1];
  }));
}

function writeWebp(name, pngBytes) {
  const tmp = join(root, 'onboarding', name + '.png');
  writeFileSync(tmp, pngBytes);
  execFileSync('ffmpeg', ['-hide_banner', '-loglevel', 'error', '-y', '-i', tmp,
    '-c:v', 'libwebp', '-quality', '82', '-compression_level', '6', join(root, 'onboarding', name + '.webp')]);
  rmSync(tmp);
}

const LIGHT = ['#4a1f98', '#6a3fb5', '#f4f0fa'];
mkdirSync(join(root, 'window-icons'), { recursive: true });
mkdirSync(join(root, 'onboarding'), { recursive: true });
writeFileSync(join(root, 'window-icons', 'light.png'), icon(128, ...LIGHT));
writeFileSync(join(root, 'window-icons', 'dark.png'), icon(128, '#a988ec', '#d8c8f7', '#15111e'));
writeFileSync(join(root, 'window-icons', 'dock-light.png'), icon(256, ...LIGHT));
writeFileSync(join(root, 'window-icons', 'dock-dark.png'), icon(256, '#a988ec', '#d8c8f7', '#15111e'));
for (const size of [16, 24, 32, 48, 64, 128, 256, 512]) {
  const apps = join(repo, 'packaging', 'icons', 'hicolor', `${size}x${size}`, 'apps');
  mkdirSync(apps, { recursive: true });
  writeFileSync(join(apps, 'app.tovu.desktop.png'), icon(size, ...LIGHT));
}
writeWebp('clip-1', scene(480, 270, '#7fb2e5', '#f4d9c6', [0.72, 0.3], '#5e8c61', '#2f5b3a', 1));
writeWebp('clip-2', scene(480, 270, '#f5b38a', '#7a4a8c', [0.3, 0.55], '#5a3b6b', '#2b1d3a', 4));
writeWebp('clip-3', scene(480, 270, '#bfe3f2', '#e8f4f7', [0.55, 0.22], '#8fb7c9', '#3d6b80', 7));
writeWebp('cut', strip(640, 240));
writeWebp('still', scene(360, 450, '#f4f0fa', '#dcd1ee', [0.5, 0.35], '#a988ec', '#6a3fb5', 2));
console.log('pictures written to ' + root);

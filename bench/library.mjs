#!/usr/bin/env node
// How the home list grows with the projects: `tovu-desktop call library` as a whole command
// on a generated engine database of 5,000 projects against one of 50, printed as the median
// ratio of interleaved pairs. Not a test: nothing here passes or fails.
//
//   node bench/library.mjs [build folder]      (default: build)
//
// The library is the one measure.mjs generates.
// BENCH_PAIRS sets the pairs (default 7).
import { readFileSync, rmSync, statSync } from 'node:fs';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { interleave, libraryFolders as makeFolders, printRows, row, timeCommand } from './measure.mjs';

const here = dirname(fileURLToPath(import.meta.url));
const build = resolve(process.argv[2] || join(here, '..', 'build'));
const pairs = Math.max(1, Number(process.env.BENCH_PAIRS || 7));
const app = join(build, 'tovu-desktop');

async function main() {
  statSync(app);
  const small = makeFolders(50);
  const large = makeFolders(5000);
  try {
    const listed = (count) => (out) => JSON.parse(out).length === count;
    const runs = (side, count) => () => timeCommand([app, 'call', 'library'], side.env, listed(count));
    runs(small, 50)();
    runs(large, 5000)();
    return await interleave(pairs * 3, runs(large, 5000), runs(small, 50));
  } finally {
    for (const side of [small, large]) rmSync(side.root, { recursive: true, force: true });
  }
}

const sides = await main();
console.log(`pairs: ${pairs * 3}; load average ${readFileSync('/proc/loadavg', 'utf8').split(' ').slice(0, 3).join(' ')}`);
// A list 100 times as long may take at most 100 times as long: no cost grows faster than it.
printRows([row('call library, 5,000 / 50 projects', 'ms', 1, 100, sides.a, sides.b)]);

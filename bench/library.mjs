#!/usr/bin/env node
// How the home list grows with the projects: `tovu-desktop call library` as a whole command
// on a generated engine database of 5,000 projects against one of 50, and of 20,000 against 50
// both whole and as the first page the home reads (`{"limit":60}`), and on the 5,000 with
// the watermarks that deleting a project leaves for 1,000 of them (settings.json's `forgotten`)
// against without, and `call cuts_made` (every run that made something) with those watermarks
// against without, each printed as the median ratio of interleaved pairs. Not a test: nothing
// here passes or fails.
//
//   node bench/library.mjs [build folder]      (default: build)
//
// The library is the one measure.mjs generates.
// BENCH_PAIRS sets the pairs (default 7).
import { cpSync, readFileSync, rmSync, statSync, writeFileSync } from 'node:fs';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { freshEnv, hashOf, interleave, libraryFolders as makeFolders, printRows, row, timeCommand } from './measure.mjs';

const here = dirname(fileURLToPath(import.meta.url));
const build = resolve(process.argv[2] || join(here, '..', 'build'));
const pairs = Math.max(1, Number(process.env.BENCH_PAIRS || 7));
const app = join(build, 'tovu-desktop');

// The library with the first `count` projects' older run deleted (the watermark of each video is
// its first run; every tenth project is only opened and has none).
function withMarks(side, count) {
  const root = `${side.root}-marked`;
  const env = freshEnv(root);
  cpSync(join(side.env.TOVU_WORK_DIR, 'tovu.db'), join(env.TOVU_WORK_DIR, 'tovu.db'));
  const forgotten = {};
  let run = 0;
  for (let i = 1; Object.keys(forgotten).length < count; i++) {
    if (i % 10 === 0) continue;
    forgotten[hashOf(i)] = { runs_through: run + 1 };
    run += 2;
  }
  writeFileSync(join(env.TOVU_WORK_DIR, 'settings.json'), JSON.stringify({ forgotten }));
  return { root, env };
}

async function main() {
  statSync(app);
  const small = makeFolders(50);
  const large = makeFolders(5000);
  const huge = makeFolders(20000);
  const marked = withMarks(large, 1000);
  try {
    const listed = (count) => (out) => JSON.parse(out).length === count;
    const runs = (side, count) => () => timeCommand([app, 'call', 'library'], side.env, listed(count));
    runs(small, 50)();
    runs(large, 5000)();
    runs(marked, 5000)();
    const growth = await interleave(pairs * 3, runs(large, 5000), runs(small, 50));
    runs(huge, 20000)();
    const hugeGrowth = await interleave(pairs * 3, runs(huge, 20000), runs(small, 50));
    // The newest page, as the home reads it first.
    const page = (side) => () => timeCommand([app, 'call', 'library', '{"limit":60}'], side.env, (out) => JSON.parse(out).length > 0);
    const firstPage = await interleave(pairs * 3, page(huge), page(small));
    const marks = await interleave(pairs * 3, runs(marked, 5000), runs(large, 5000));
    // 4,500 projects with two runs each, both with a cut.
    const cuts = (side) => () => timeCommand([app, 'call', 'cuts_made'], side.env, listed(9000));
    cuts(marked)();
    const cutMarks = await interleave(pairs * 3, cuts(marked), cuts(large));
    return { growth, hugeGrowth, firstPage, marks, cutMarks };
  } finally {
    for (const side of [small, large, huge, marked]) rmSync(side.root, { recursive: true, force: true });
  }
}

const { growth, hugeGrowth, firstPage, marks, cutMarks } = await main();
console.log(`pairs: ${pairs * 3}; load average ${readFileSync('/proc/loadavg', 'utf8').split(' ').slice(0, 3).join(' ')}`);
printRows([
  // A list 100 times as long may take at most 100 times as long: no cost grows faster than it.
  row('call library, 5,000 / 50 projects', 'ms', 1, 100, growth.a, growth.b),
  row('call library, 20,000 / 50 projects', 'ms', 1, 400, hugeGrowth.a, hugeGrowth.b),
  // The first page costs one pass over each table's hashes and times (it grows with the list, a
  // quarter as fast at most), then only its 60 projects.
  row('call library {"limit":60}, 20,000 / 50', 'ms', 1, 100, firstPage.a, firstPage.b),
  // The watermarks are joined to the runs once, not searched for each run: they cost next to nothing.
  row('call library, 1,000 watermarks / none', 'ms', 1, 1.5, marks.a, marks.b),
  row('call cuts_made, 1,000 watermarks / none', 'ms', 1, 1.5, cutMarks.a, cutMarks.b),
]);

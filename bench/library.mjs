#!/usr/bin/env node
// How the home list grows with the projects: `tovu-desktop call library` as a whole command
// on a generated engine database of 5,000 projects against one of 50, printed as the median
// ratio of interleaved pairs. Not a test: nothing here passes or fails.
//
//   node bench/library.mjs [build folder]      (default: build)
//
// Each project is one video with two runs (the newest with 20 moments, 6 of them chosen, and
// 12 stills, half written), 3 marks and 6 proposals, and every tenth is only opened; the
// schema is the stand-in engine's (engine/schema.sql, through the sqlite3 program).
// BENCH_PAIRS sets the pairs (default 7).
import { execFileSync } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync, statSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { freshEnv, interleave, printRows, row, timeCommand } from './measure.mjs';

const here = dirname(fileURLToPath(import.meta.url));
const build = resolve(process.argv[2] || join(here, '..', 'build'));
const pairs = Math.max(1, Number(process.env.BENCH_PAIRS || 7));
const app = join(build, 'tovu-desktop');

const hashOf = (i) => i.toString(16).padStart(32, '0');
const stamp = (i) => new Date(Date.UTC(2026, 0, 1) + i * 60000).toISOString().replace('Z', '+00:00');

// The SQL text that fills a database with `count` projects.
function projects(count) {
  const lines = ['BEGIN;'];
  let run = 0;
  for (let i = 1; i <= count; i++) {
    const hash = hashOf(i);
    const file = `/videos/project-${i}.mp4`;
    if (i % 10 === 0) {
      lines.push(`INSERT INTO opened VALUES ('${hash}', '${file}', 95.5, '${stamp(i)}', '${stamp(i)}');`);
      continue;
    }
    for (let r = 0; r < 2; r++) {
      run++;
      lines.push(`INSERT INTO runs (id, file_hash, source_file, created_at, duration_s, settings, cut_path) VALUES (${run}, '${hash}', '${file}', '${stamp(i)}', 600, '{}', '/out/${i}-${r}.mp4');`);
      for (let m = 0; m < 20; m++) {
        lines.push(`INSERT INTO segments (run_id, source_file, file_hash, start_ms, end_ms, auto_selected) VALUES (${run}, '${file}', '${hash}', ${m * 10000}, ${m * 10000 + 4000}, ${m % 3 === 0 ? 1 : 0});`);
      }
      for (let s = 0; s < 12; s++) {
        const written = s % 2 ? `'/out/${i}-${r}-${s}.jpg'` : 'NULL';
        lines.push(`INSERT INTO stills (run_id, file_hash, frame_ms, output_path) VALUES (${run}, '${hash}', ${s * 5000}, ${written});`);
      }
    }
    for (let l = 0; l < 3; l++) {
      lines.push(`INSERT INTO labels (file_hash, source_file, start_ms, end_ms, kind, created_at) VALUES ('${hash}', '${file}', ${l * 30000}, ${l * 30000 + 5000}, 'positive', '${stamp(i)}');`);
    }
    for (let p = 0; p < 6; p++) {
      const verdict = p < 2 ? "'yes'" : p < 3 ? "'no'" : 'NULL';
      lines.push(`INSERT INTO proposals (file_hash, source_file, batch, ordinal, start_ms, end_ms, verdict, created_at) VALUES ('${hash}', '${file}', 'b1', ${p}, ${p * 40000 + 1000}, ${p * 40000 + 3000}, ${verdict}, '${stamp(i)}');`);
    }
  }
  lines.push('COMMIT;');
  return lines.join('\n');
}

function makeFolders(count) {
  const root = mkdtempSync(join(tmpdir(), `tovu-bench-library-${count}-`));
  const env = freshEnv(root);
  const schema = readFileSync(join(here, '..', 'engine', 'schema.sql'), 'utf8');
  execFileSync('sqlite3', [join(env.TOVU_WORK_DIR, 'tovu.db')], { input: schema + '\n' + projects(count) });
  return { root, env };
}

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

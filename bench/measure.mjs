// What the bench scripts share: fresh folders for a run of the app, whole commands timed,
// interleaved pairs and their median ratio, and the printed table.
import { createServer } from 'node:net';
import { execFileSync, spawnSync } from 'node:child_process';
import { copyFileSync, mkdirSync, mkdtempSync, readFileSync, writeFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import { tmpdir } from 'node:os';
import { join } from 'node:path';

const WebSocket = createRequire(new URL('../e2e/package.json', import.meta.url))('ws');
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

// A fresh HOME, work and output folder, no session bus: what a first start sees.
export function freshEnv(root) {
  for (const d of ['home', 'work/media', 'out']) mkdirSync(join(root, d), { recursive: true });
  const env = {
    PATH: process.env.PATH,
    HOME: join(root, 'home'),
    TOVU_WORK_DIR: join(root, 'work'),
    TOVU_OUTPUT_DIR: join(root, 'out'),
    XDG_RUNTIME_DIR: root,
    QT_QPA_PLATFORM: 'offscreen',
    DBUS_SESSION_BUS_ADDRESS: 'unix:path=' + join(root, 'no-bus'),
  };
  if (process.getuid() === 0) env.QTWEBENGINE_DISABLE_SANDBOX = '1';
  return env;
}

// One whole run of a command, in milliseconds; its output must be what `check` accepts.
export function timeCommand(argv, env, check) {
  const started = process.hrtime.bigint();
  const r = spawnSync(argv[0], argv.slice(1), { env, encoding: 'utf8', maxBuffer: 1 << 26 });
  const ms = Number(process.hrtime.bigint() - started) / 1e6;
  if (r.status !== 0 || (check && !check(r.stdout))) {
    throw new Error(`${argv.join(' ')} failed (${r.status}): ${r.stderr || r.stdout}`);
  }
  return ms;
}

export const median = (xs) => {
  const s = [...xs].sort((a, b) => a - b);
  const mid = Math.floor(s.length / 2);
  return s.length % 2 ? s[mid] : (s[mid - 1] + s[mid]) / 2;
};

// Runs each of `runs` `count` times, the order turned round each time; the results by run.
export async function rotate(count, runs) {
  const out = runs.map(() => []);
  for (let i = 0; i < count; i++) {
    for (let k = 0; k < runs.length; k++) {
      const which = (i + k) % runs.length;
      out[which].push(await runs[which]());
    }
  }
  return out;
}

// Runs `a` and `b` in alternating order `count` times; the pair ratios are a / b.
export async function interleave(count, a, b) {
  const [as, bs] = await rotate(count, [a, b]);
  return { a: as, b: bs };
}

export function row(name, unit, digits, goal, a, b) {
  const ratios = a.map((x, i) => x / b[i]);
  return { name, unit, digits, goal, a: median(a), b: median(b), ratio: median(ratios), spread: [Math.min(...ratios), Math.max(...ratios)] };
}

// Prints the rows with their ratio beside its goal.
export function printRows(rows) {
  const pad = (t, n) => String(t).padEnd(n);
  console.log(pad('measure', 41) + pad('tovu', 12) + pad('baseline', 12) + pad('ratio', 7) + pad('(pairs)', 15) + 'goal');
  for (const r of rows) {
    const within = r.ratio <= r.goal ? 'within' : 'OVER';
    console.log(
      pad(r.name, 41) +
        pad(`${r.a.toFixed(r.digits)} ${r.unit}`, 12) +
        pad(`${r.b.toFixed(r.digits)} ${r.unit}`, 12) +
        pad(r.ratio.toFixed(2), 7) +
        pad(`${r.spread[0].toFixed(2)}–${r.spread[1].toFixed(2)}`, 15) +
        `≤ ${r.goal}  ${within}`,
    );
  }
}

// A TCP port on the loopback address that is free now.
export function freePort() {
  return new Promise((res) => {
    const s = createServer();
    s.listen(0, '127.0.0.1', () => {
      const { port } = s.address();
      s.close(() => res(port));
    });
  });
}

// One connection to the window's page over its debugging port: evaluates expressions,
// awaiting promises, and gives their values; `send` gives any other method's answer.
export async function attach(port) {
  let target;
  // A loaded machine can take its time starting the web engine.
  for (const until = Date.now() + 90000; !target && Date.now() < until; await sleep(100)) {
    try {
      const pages = await (await fetch(`http://127.0.0.1:${port}/json/list`)).json();
      target = pages.find((p) => p.type === 'page' && p.url.startsWith('app://tovu/'));
    } catch {
      // not up yet
    }
  }
  if (!target) throw new Error('the window never loaded its page');
  const ws = new WebSocket(target.webSocketDebuggerUrl);
  await new Promise((res, rej) => {
    ws.once('open', res);
    ws.once('error', rej);
  });
  let next = 1;
  const waiting = new Map();
  ws.on('message', (data) => {
    const m = JSON.parse(data.toString());
    const done = waiting.get(m.id);
    if (!done) return;
    waiting.delete(m.id);
    if (m.error || m.result.exceptionDetails) done.reject(new Error(JSON.stringify(m.error || m.result.exceptionDetails)));
    else done.resolve(m.result);
  });
  const send = (method, params = {}) => {
    const id = next++;
    ws.send(JSON.stringify({ id, method, params }));
    return new Promise((resolve, reject) => waiting.set(id, { resolve, reject }));
  };
  return {
    send,
    evaluate: async (expression) => (await send('Runtime.evaluate', { expression, awaitPromise: true, returnByValue: true })).result.value,
    close: () => ws.close(),
  };
}

// A generated library: fresh folders whose engine database holds `count` projects. Each
// project is one video with two runs (the newest with 20 moments, 6 of them chosen, and 12
// stills, half written), 3 marks and 6 proposals, and every tenth is only opened; the schema
// is the stand-in engine's (engine/schema.sql, through the sqlite3 program). Project i is
// /videos/project-i.mp4, and the higher i the newer.
export const hashOf = (i) => i.toString(16).padStart(32, '0');
const stamp = (i) => new Date(Date.UTC(2026, 0, 1) + i * 60000).toISOString().replace('Z', '+00:00');

// The SQL text that fills a database with `count` projects.
export function librarySql(count) {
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

export function libraryFolders(count) {
  const root = mkdtempSync(join(tmpdir(), `tovu-bench-library-${count}-`));
  const env = freshEnv(root);
  const schema = readFileSync(new URL('../engine/schema.sql', import.meta.url), 'utf8');
  execFileSync('sqlite3', [join(env.TOVU_WORK_DIR, 'tovu.db')], { input: schema + '\n' + librarySql(count) });
  return { root, env };
}


// A video's media as the stand-in engine leaves them: a short stand-in preview, the strip left
// out, and the sound's peaks at 10 a second for the whole length.
function writeMedia(work, hash, lengthS, preview) {
  const media = join(work, 'media', hash);
  mkdirSync(media, { recursive: true });
  copyFileSync(preview, join(media, 'proxy.mp4'));
  const peaks = Array.from({ length: Math.round(lengthS * 10) }, (_, i) => Math.round(Math.abs(Math.sin(i / 7) * Math.sin(i / 113)) * 1e4) / 1e4);
  writeFileSync(join(media, 'peaks.json'), JSON.stringify(peaks));
  writeFileSync(join(media, 'manifest.json'), JSON.stringify({ version: 2, duration_s: lengthS, proxy: 'proxy.mp4', strip: null, peaks: 'peaks.json', peaks_hz: 10, rotation: 0 }));
}

// A project to keep clips from: a one-project library whose video lasts `lengthS` seconds,
// with `clips` clips found in it, its media prepared (a short stand-in preview, the strip
// left out, and the sound's peaks at 10 a second for the whole length), as the stand-in
// engine would leave them. The project is hashOf(1), /videos/project-1.mp4.
export function keepFolders(clips, lengthS, preview) {
  const side = libraryFolders(1);
  const hash = hashOf(1);
  const work = side.env.TOVU_WORK_DIR;
  writeMedia(work, hash, lengthS, preview);
  const every = lengthS / clips;
  const list = Array.from({ length: clips }, (_, i) => {
    const start = Math.round(i * every * 100) / 100;
    return {
      start_s: start,
      end_s: Math.round((start + Math.min(30, every * 0.8)) * 100) / 100,
      type: 'moment',
      title: `Moment ${i + 1}`,
      reason: 'Lively talk with a clear high point',
      score: Math.round((0.4 + ((i * 37) % 60) / 100) * 100) / 100,
      said: `what was said in moment ${i + 1}`,
      words: [],
      pauses: [],
      cut_words: [],
      kept: false,
      mine: false,
      new: false,
    };
  });
  const doc = {
    file_hash: hash,
    sources: ['/videos/project-1.mp4'],
    duration_s: lengthS,
    made_at: '2026-01-01T00:00:00+00:00',
    joins: [],
    asked: { count: clips, more: false, look_for: null, kind: null, focus: null, length: 30 },
    chosen_by: { picker: 'local', model: null, cost_usd: 0, detail: null },
    clips: list,
  };
  mkdirSync(join(work, 'clips'), { recursive: true });
  writeFileSync(join(work, 'clips', `${hash}.json`), JSON.stringify(doc));
  return side;
}


// A made highlight to edit: a one-project library whose video lasts `lengthS` seconds, with one
// run that found a 6-second moment every 30 seconds (all of them in the project's timeline) and
// picked at most HIGHLIGHT_PICKS of them, evenly spread, for the highlight (the longest highlight
// the set-up offers is a few minutes, whatever the video's length), every fourth of those set
// aside by the user; its media prepared as for Keep. The project is hashOf(1).
const HIGHLIGHT_PICKS = 45;
export function editorFolders(lengthS, preview) {
  const root = mkdtempSync(join(tmpdir(), `tovu-bench-editor-${lengthS}-`));
  const env = freshEnv(root);
  const hash = hashOf(1);
  const file = '/videos/project-1.mp4';
  const lines = ['BEGIN;', `INSERT INTO runs (id, file_hash, source_file, created_at, duration_s, settings) VALUES (1, '${hash}', '${file}', '${stamp(1)}', ${lengthS}, '{}');`];
  const moments = Math.max(1, Math.floor(lengthS / 30));
  const every = Math.ceil(moments / HIGHLIGHT_PICKS);
  let picked = 0;
  let scenes = 0;
  for (let m = 0; m < moments; m++) {
    const pick = m % every === 0;
    const kept = pick && picked % 4 === 3 ? 0 : 'NULL';
    if (pick && kept === 'NULL') scenes++;
    if (pick) picked++;
    lines.push(
      `INSERT INTO segments (run_id, source_file, file_hash, start_ms, end_ms, auto_selected, user_kept, heuristic_score, transcript) VALUES (1, '${file}', '${hash}', ${m * 30000 + 2000}, ${m * 30000 + 8000}, ${pick ? 1 : 0}, ${kept}, 0.5, 'what was said in moment ${m + 1} of the day');`,
    );
  }
  lines.push('COMMIT;');
  const schema = readFileSync(new URL('../engine/schema.sql', import.meta.url), 'utf8');
  execFileSync('sqlite3', [join(env.TOVU_WORK_DIR, 'tovu.db')], { input: schema + '\n' + lines.join('\n') });
  writeMedia(env.TOVU_WORK_DIR, hash, lengthS, preview);
  return { root, env, scenes };
}

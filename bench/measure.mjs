// What the bench scripts share: fresh folders for a run of the app, whole commands timed,
// interleaved pairs and their median ratio, and the printed table.
import { createServer } from 'node:net';
import { spawnSync } from 'node:child_process';
import { mkdirSync } from 'node:fs';
import { join } from 'node:path';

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

// Runs `a` and `b` in alternating order `count` times; the pair ratios are a / b.
export async function interleave(count, a, b) {
  const sides = { a: [], b: [] };
  for (let i = 0; i < count; i++) {
    const order = i % 2 ? ['b', 'a'] : ['a', 'b'];
    for (const which of order) sides[which].push(await (which === 'a' ? a() : b()));
  }
  return sides;
}

export function row(name, unit, digits, goal, a, b) {
  const ratios = a.map((x, i) => x / b[i]);
  return { name, unit, digits, goal, a: median(a), b: median(b), ratio: median(ratios), spread: [Math.min(...ratios), Math.max(...ratios)] };
}

// Prints the rows with their ratio beside its goal.
export function printRows(rows) {
  const pad = (t, n) => String(t).padEnd(n);
  console.log(pad('measure', 34) + pad('tovu', 12) + pad('baseline', 12) + pad('ratio', 7) + pad('(pairs)', 15) + 'goal');
  for (const r of rows) {
    const within = r.ratio <= r.goal ? 'within' : 'OVER';
    console.log(
      pad(r.name, 34) +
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

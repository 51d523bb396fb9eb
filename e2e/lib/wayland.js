// A Wayland desktop for the tests: weston, nested in a display of its own (display.js) with its
// X11 backend, so that pictures of that display show what weston shows and xdotool's keys and
// clicks reach weston's windows. The window runs on it with Qt's Wayland backend.
import { spawn, spawnSync } from 'node:child_process';
import { existsSync, mkdirSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { until } from './app.js';
import { displayForTest } from './display.js';

const has = (program) => spawnSync('which', [program]).status === 0;
const shots = process.env.TOVU_E2E_SHOTS || join(process.cwd(), 'screenshots');

// Where Debian's qt6-wayland puts Qt's Wayland backend.
const QT_WAYLAND_PLUGIN = '/usr/lib/x86_64-linux-gnu/qt6/plugins/platforms/libqwayland-generic.so';

// The size of weston's output, in pixels of the display it is nested in (from its top left).
const WIDTH = 1600;
const HEIGHT = 1000;

// Weston on a display of the test's own, gone at the test's end; null (the test skipped) where
// weston or Qt's Wayland backend is missing on a developer's machine. On CI, where
// scripts/setup.sh installs both, their absence fails the test instead.
export async function waylandForTest(t) {
  const missing = !has('weston') ? 'weston' : !existsSync(QT_WAYLAND_PLUGIN) ? 'qt6-wayland' : null;
  if (missing) {
    if (process.env.CI) throw new Error(`${missing} is missing: scripts/setup.sh installs it`);
    t.skip(missing + ' is missing');
    return null;
  }
  if (!has('ffmpeg')) {
    t.skip('ffmpeg is missing');
    return null;
  }
  const display = await displayForTest(t);
  if (!display) return null;
  // Weston's own runtime folder, which only this user may enter.
  const runtime = mkdtempSync(join(tmpdir(), 'tovu-weston-'));
  const socket = 'wayland-tovu';
  const weston = spawn(
    'weston',
    ['--backend=x11-backend.so', `--socket=${socket}`, `--width=${WIDTH}`, `--height=${HEIGHT}`, '--no-config', '--idle-time=0'],
    { env: { ...process.env, ...display.env, XDG_RUNTIME_DIR: runtime }, stdio: ['ignore', 'ignore', 'pipe'] },
  );
  let said = '';
  weston.stderr.on('data', (d) => (said += d));
  const ended = new Promise((r) => weston.once('exit', r));
  // Weston goes before the display it draws into (see displayForTest).
  display.beforeEnd(async () => {
    if (weston.exitCode === null) weston.kill('SIGTERM');
    await ended;
    rmSync(runtime, { recursive: true, force: true });
  });
  if (!(await until(() => existsSync(join(runtime, socket)) || weston.exitCode !== null, 20000)) || weston.exitCode !== null) {
    throw new Error('weston did not start: ' + said.slice(-2000));
  }

  const x = (...args) => spawnSync('xdotool', args, { env: { ...process.env, DISPLAY: display.env.DISPLAY }, encoding: 'utf8', timeout: 10000 });
  // Weston's own window on the display, which takes the keys and clicks for its windows.
  const output = await until(() => x('search', '--onlyvisible', '--class', '^Weston Compositor$').stdout?.trim().split('\n')[0], 20000);
  if (!output) throw new Error('weston never showed its window');
  // What weston shows now, as rows of RGB pixels.
  const picture = () => {
    const run = spawnSync(
      'ffmpeg',
      ['-loglevel', 'error', '-f', 'x11grab', '-video_size', `${WIDTH}x${HEIGHT}`, '-i', `${display.env.DISPLAY}+0,0`, '-frames:v', '1', '-f', 'rawvideo', '-pix_fmt', 'rgb24', '-'],
      { maxBuffer: WIDTH * HEIGHT * 4, timeout: 20000 },
    );
    if (run.status !== 0) throw new Error('no picture of the display: ' + String(run.stderr));
    const pixels = run.stdout;
    return { width: WIDTH, height: HEIGHT, at: (px, py) => [...pixels.subarray((py * WIDTH + px) * 3, (py * WIDTH + px) * 3 + 3)] };
  };
  return {
    // A window started with this environment shows on weston, through Qt's Wayland backend
    // (and has no X display to fall back on).
    env: { WAYLAND_DISPLAY: join(runtime, socket), QT_QPA_PLATFORM: 'wayland' },
    picture,
    // Keeps what weston shows now as screenshots/<name>.png, to be looked at.
    save: (name) => {
      mkdirSync(shots, { recursive: true });
      const path = join(shots, name + '.png');
      const run = spawnSync('ffmpeg', ['-loglevel', 'error', '-y', '-f', 'x11grab', '-video_size', `${WIDTH}x${HEIGHT}`, '-i', `${display.env.DISPLAY}+0,0`, '-frames:v', '1', path], { timeout: 20000 });
      if (run.status !== 0) writeFileSync(path + '.failed.txt', String(run.stderr));
      return path;
    },
    // A click at (x, y) of weston's output.
    // Weston's X11 backend moves its pointer by the difference between two X positions, from
    // where it last saw the X pointer; when the X pointer's entry into weston's window comes
    // before weston's output is up (a race at its start, lost on a busy machine), weston keeps
    // its pointer at the origin while remembering the X pointer elsewhere, and every click
    // then lands beside where it was aimed. Taking the pointer to two opposite corners first
    // pins both to the same place (weston stops its pointer at the output's edge), so the
    // move that follows puts weston's pointer where the X pointer is.
    click: (px, py) =>
      x(
        'mousemove', '--window', output, String(WIDTH - 1), String(HEIGHT - 1),
        'mousemove', '--window', output, '0', '0',
        'mousemove', '--window', output, String(px), String(py),
        'click', '1',
      ),
    // Keys typed to the window weston has focused. The display has no window manager, so its
    // keys go to the window under the pointer, and weston's covers the whole display. Giving
    // weston's window the X focus instead sends it a focus-out and a focus-in, after which
    // weston now and then leaves no window of its own with the keyboard (seen on two cores:
    // the keys typed then reach nothing).
    keys: (...keys) => x('key', '--clearmodifiers', ...keys),
    type: (text) => x('type', '--delay', '20', text),
  };
}

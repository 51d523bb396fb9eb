// A virtual X display for the tests that need real windows, with a person's keys and clicks
// given through xdotool.
import { spawn, spawnSync } from 'node:child_process';
import { until } from './app.js';

const has = (program) => spawnSync('which', [program]).status === 0;

// A display of its own for the test, gone at the test's end; null (the test skipped) where
// Xvfb or xdotool is missing. `env` starts a window on it.
export async function displayForTest(t) {
  for (const program of ['Xvfb', 'xdotool', 'xprop']) {
    if (!has(program)) {
      t.skip(program + ' is missing');
      return null;
    }
  }
  const server = spawn('Xvfb', ['-displayfd', '3', '-nolisten', 'tcp', '-screen', '0', '1600x1000x24'], {
    stdio: ['ignore', 'ignore', 'ignore', 'pipe'],
  });
  const ended = new Promise((r) => server.once('exit', r));
  let said = '';
  server.stdio[3].on('data', (d) => (said += d));
  if (!(await until(() => said.includes('\n'), 10000))) {
    server.kill('SIGKILL');
    throw new Error('Xvfb never said its display');
  }
  const display = ':' + said.trim();
  // What runs on the display (a compositor nested in it) ends before the display does: weston
  // left without its X server goes on drawing into it at full speed for half a minute.
  const onEnd = [];
  t.after(async () => {
    for (const stop of onEnd.reverse()) await stop();
    server.kill('SIGTERM');
    await ended;
  });
  const x = (...args) => {
    const run = spawnSync('xdotool', args, { env: { ...process.env, DISPLAY: display }, encoding: 'utf8', timeout: 10000 });
    return run.status === 0 ? run.stdout.trim() : '';
  };
  // The shown windows of that exact title.
  const windows = (title) => x('search', '--onlyvisible', '--name', `^${title.replace(/[.*+?^${}()|[\]\\]/g, '\\$&')}$`).split('\n').filter(Boolean);
  return {
    env: { DISPLAY: display, QT_QPA_PLATFORM: 'xcb' },
    // Runs `stop` at the test's end before the display goes, the last given first.
    beforeEnd: (stop) => onEnd.push(stop),
    windows,
    // The window of that title once it is shown, or null after ms.
    shown: async (title, ms = 20000) => (await until(() => windows(title)[0], ms)) ?? null,
    // The process that shows the window (_NET_WM_PID), or null.
    pidOf: (id) => Number(x('getwindowpid', id)) || null,
    // The window a window is transient for (a dialog's parent), as a number.
    transientFor: (id) => {
      const run = spawnSync('xprop', ['-id', id, 'WM_TRANSIENT_FOR'], { env: { ...process.env, DISPLAY: display }, encoding: 'utf8' });
      const found = /window id # (0x[0-9a-f]+)/.exec(run.stdout);
      return found ? Number(found[1]) : null;
    },
    // The class a window gives the desktop (the second word of WM_CLASS), or null.
    windowClass: (id) => {
      const run = spawnSync('xprop', ['-id', id, 'WM_CLASS'], { env: { ...process.env, DISPLAY: display }, encoding: 'utf8' });
      const found = /WM_CLASS\(STRING\) = "[^"]*", "([^"]*)"/.exec(run.stdout);
      return found ? found[1] : null;
    },
    // Keys and text typed into the window as a person would, once it has the focus.
    keys: (id, ...keys) => x('windowfocus', '--sync', id, 'key', '--clearmodifiers', ...keys),
    // `key` pressed in the window until `done()` holds, or false after ms: pressed again each
    // couple of seconds, as a person does when a press went astray. One given while the app
    // brings its dialog back to the front (hidden and shown anew) reaches no window.
    pressUntil: async (id, key, done, ms = 20000) => {
      const end = Date.now() + ms;
      while (Date.now() < end) {
        x('windowfocus', '--sync', id, 'key', '--clearmodifiers', key);
        if (await until(done, Math.min(2000, end - Date.now()))) return true;
      }
      return false;
    },
    type: (id, text) => x('windowfocus', '--sync', id, 'type', '--delay', '20', text),
    // The window's place and size as xdotool says them ("Geometry: 1440x900").
    geometry: (id) => x('getwindowgeometry', id),
    // A click at (x, y) inside the window.
    click: (id, left, top) => x('mousemove', '--window', id, String(left), String(top), 'click', '1'),
    // A double click there, the second press `gapMs` after the first.
    doubleClick: (id, left, top, gapMs) =>
      x('mousemove', '--window', id, String(left), String(top), 'click', '--repeat', '2', '--delay', String(gapMs), '1'),
    // The shown windows of the process `pid`.
    windowsOf: (pid) => x('search', '--onlyvisible', '--pid', String(pid)).split('\n').filter(Boolean),
  };
}

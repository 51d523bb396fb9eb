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
  // Whether xdotool did all it was told.
  const ran = (...args) => spawnSync('xdotool', args, { env: { ...process.env, DISPLAY: display }, timeout: 10000 }).status === 0;
  const typed = async (id, ...what) => {
    if (!(await until(() => ran('windowfocus', '--sync', id, ...what), 10000)))
      throw new Error(`${what.at(-1)} never reached the window ${id}: it could not take the focus`);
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
    // Keys and text typed into the window as a person would, once it has the focus. A window
    // that is not on the screen at that moment (a dialog being brought back to the front is
    // taken down and shown anew) cannot take the focus: xdotool then fails before it types
    // anything, and they are typed once the window is back. Throws when they never could be.
    keys: (id, ...keys) => typed(id, 'key', '--clearmodifiers', ...keys),
    type: (id, text) => typed(id, 'type', '--delay', '20', text),
    // The window's place and size as xdotool says them ("Geometry: 1440x900").
    geometry: (id) => x('getwindowgeometry', id),
    // A click at (x, y) inside the window.
    click: (id, left, top) => x('mousemove', '--window', id, String(left), String(top), 'click', '1'),
    // A double click there, the second press `gapMs` after the first.
    doubleClick: (id, left, top, gapMs) =>
      x('mousemove', '--window', id, String(left), String(top), 'click', '--repeat', '2', '--delay', String(gapMs), '1'),
    // Watches the windows that come on the display from now on, as the X server tells them (xev
    // on the root window): maps(id) counts the times the window `id` was put on the screen.
    // Gone at the test's end.
    watchWindows: async () => {
      const xev = spawn('xev', ['-root', '-event', 'substructure', '-event', 'property'], { env: { ...process.env, DISPLAY: display }, stdio: ['ignore', 'pipe', 'ignore'] });
      const gone = new Promise((r) => xev.once('exit', r));
      onEnd.push(async () => {
        xev.kill('SIGTERM');
        await gone;
      });
      let seen = '';
      xev.stdout.on('data', (d) => (seen += d));
      // Watching once a mark set on the root has been seen (set again until then: xev may not
      // have started watching when it was set).
      const mark = 'TOVU_WATCHED';
      const marked = () => {
        spawnSync('xprop', ['-root', '-f', mark, '8s', '-set', mark, 'yes'], { env: { ...process.env, DISPLAY: display } });
        return seen.includes(`(${mark})`);
      };
      if (!(await until(marked, 10000))) throw new Error('xev never watched the display');
      const maps = (id) =>
        [...seen.matchAll(/^MapNotify event, [^\n]*\n\s+event 0x[0-9a-f]+, window (0x[0-9a-f]+)/gm)].filter((m) => Number(m[1]) === Number(id)).length;
      return { maps };
    },
    // The shown windows of the process `pid`.
    windowsOf: (pid) => x('search', '--onlyvisible', '--pid', String(pid)).split('\n').filter(Boolean),
  };
}

// Where the open dialog starts when it is given no folder it can show, on a real X display: never
// in the folder the window was started from, which Choose with the field empty would make the
// save folder; at the home folder, or for videos in the user's Videos folder.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { existsSync, mkdirSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { fileURLToPath } from 'node:url';
import { join } from 'node:path';
import { appEnv, desktopExe, makeRoot, until } from '../lib/app.js';
import { displayForTest } from '../lib/display.js';

// The folder Qt's dialogs remember as where the last one was, as a path.
function rememberedFolder(home) {
  const conf = join(home, '.config', 'QtProject.conf');
  if (!existsSync(conf)) return null;
  const url = /^lastVisited=(.*)$/m.exec(readFileSync(conf, 'utf8'))?.[1];
  return url ? fileURLToPath(url) : null;
}

test('a dialog given no folder it can show starts at the home folder, or for videos in the Videos folder', { timeout: 180000 }, async (t) => {
  const display = await displayForTest(t);
  if (!display) return;
  const dirs = makeRoot();
  t.after(() => dirs.remove());
  // Where the window was started from: a folder of its own, neither home nor Videos.
  const startedIn = join(dirs.root, 'started-here');
  mkdirSync(startedIn);
  const films = join(dirs.home, 'Films');
  mkdirSync(films);
  mkdirSync(join(dirs.home, '.config'), { recursive: true });
  writeFileSync(join(dirs.home, '.config', 'user-dirs.dirs'), 'XDG_VIDEOS_DIR="$HOME/Films"\n');

  const cases = [
    // [title, options, key, what it answers, where it was]
    ['A save folder', { directory: true }, 'Return', [dirs.home], dirs.home],
    ['A save folder not made yet', { directory: true, defaultPath: join(dirs.home, 'Videos', 'Tovu') }, 'Return', [dirs.home], dirs.home],
    ['Music', { filters: [{ name: 'Music', extensions: ['mp3'] }] }, 'Escape', null, dirs.home],
    ['Videos', { multiple: true, filters: [{ name: 'Video', extensions: ['mp4'] }], forVideos: true }, 'Escape', null, films],
  ];
  for (const [title, options, key, answer, where] of cases) {
    // No dialog has been anywhere yet.
    rmSync(join(dirs.home, '.config', 'QtProject.conf'), { force: true });
    const dialog = spawn(desktopExe, ['--open-dialog', JSON.stringify({ ...options, title }), '0', '0,0,0,0', 'light'], {
      cwd: startedIn,
      env: appEnv(dirs, display.env),
      stdio: ['pipe', 'pipe', 'inherit'],
    });
    t.after(() => dialog.kill('SIGKILL'));
    const ended = new Promise((r) => dialog.once('exit', r));
    let said = '';
    dialog.stdout.on('data', (d) => (said += d));
    const shown = await display.shown(title);
    assert.ok(shown, `${title}: the dialog never came up`);
    await display.keys(shown, key);
    assert.ok(await until(() => said.endsWith('\n'), 20000), `${title}: the dialog never answered`);
    assert.deepEqual(JSON.parse(said), answer, title);
    assert.equal(await ended, 0, title);
    assert.equal(rememberedFolder(dirs.home), where, `${title}: where the dialog was`);
  }
});

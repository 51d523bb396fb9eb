// One open dialog at a time: a person's double click on the home's drop tile, on a real X
// display, brings up one dialog, and once it is closed the window has none left.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { APP_VERSION, appEnv, desktopExe, launchApp, makeRoot, runToEnd, until } from '../lib/app.js';
import { displayForTest } from '../lib/display.js';
import { askDialog, dialogAnswer, dialogsOf } from '../lib/stuck-drives.js';

test('a double click on "Drop a video" opens one dialog, and closing it leaves none', { timeout: 120000 }, async (t) => {
  const display = await displayForTest(t);
  if (!display) return;
  const dirs = makeRoot();
  t.after(() => dirs.remove());
  await runToEnd(appEnv(dirs), ['call', 'set_preferences', JSON.stringify({ onboarded: true, seenVersion: APP_VERSION })]);
  const app = await launchApp(dirs, display.env);
  const title = await app.page.evaluate(() => window.__TOVU__.builtin('window.title'));
  const windowId = await display.shown(title, 30000);
  const tile = app.page.getByText('Drop a video').first();
  await tile.waitFor({ timeout: 20000 });
  const box = await tile.boundingBox();
  // The second press soon enough to reach the page before the window stops taking input while
  // the first press's dialog comes up (on a busy machine, 110 ms is soon enough).
  display.doubleClick(windowId, Math.round(box.x + box.width / 2), Math.round(box.y + box.height / 2), 30);
  let shown = null;
  assert.ok(await until(() => (shown = dialogsOf(app.child.pid).flatMap((pid) => display.windowsOf(pid))[0]), 30000), 'no dialog came up');
  await display.keys(shown, 'Escape');
  assert.ok(await until(() => dialogsOf(app.child.pid).length === 0, 20000), 'a second dialog is still up once the first was closed');
  // The window takes input again: the page answers and the tile is there to press.
  assert.equal(await app.page.evaluate(() => window.__TOVU__.builtin('window.is_visible').then(() => 'answered')), 'answered');
  await tile.waitFor({ timeout: 10000 });

  // Whatever asks the window: a second dialog asked while one is up is answered as cancelled.
  assert.equal(await askDialog(app.page, 'First'), 'asked');
  assert.equal(await askDialog(app.page, 'Second'), 'asked');
  assert.deepEqual(await dialogAnswer(app.page, 'Second'), { value: null });
  const first = await display.shown('First');
  assert.ok(first, 'the first dialog never came up');
  await display.keys(first, 'Escape');
  assert.deepEqual(await dialogAnswer(app.page, 'First'), { value: null });
  assert.ok(await until(() => dialogsOf(app.child.pid).length === 0, 20000), 'a dialog is still up once the first was closed');
});

// The dialog's own process, as the window starts it, asked for the dialog again on its standard
// input: before it came up (the window asked while the process started), it comes up once,
// since it is in front anyway; once up, it is taken down and shown anew. Either way it takes
// the key pressed next.
test('a dialog asked for again before it came up comes up once, and once up is shown anew', { timeout: 120000 }, async (t) => {
  const display = await displayForTest(t);
  if (!display) return;
  const dirs = makeRoot();
  t.after(() => dirs.remove());
  for (const [title, early] of [['Asked early', true], ['Asked once up', false]]) {
    // From now on: a window's number may be one a process gone before had.
    const watch = await display.watchWindows();
    const dialog = spawn(desktopExe, ['--open-dialog', JSON.stringify({ title }), '0', '0,0,0,0', 'light'], {
      env: appEnv(dirs, display.env),
      stdio: ['pipe', 'pipe', 'inherit'],
    });
    const ended = new Promise((r) => dialog.once('exit', r));
    t.after(() => dialog.kill('SIGKILL'));
    let answer = '';
    dialog.stdout.on('data', (d) => (answer += d));
    if (early) dialog.stdin.write('show\n');
    const shown = await display.shown(title);
    assert.ok(shown, `${title}: the dialog never came up`);
    if (!early) {
      dialog.stdin.write('show\n');
      assert.ok(await until(() => watch.maps(shown) === 2, 20000), `${title}: the dialog was not shown anew`);
    }
    await display.keys(shown, 'Escape');
    assert.equal(await until(() => answer, 20000), 'null\n', title);
    assert.equal(await ended, 0, title);
    assert.equal(watch.maps(shown), early ? 1 : 2, `${title}: the times the dialog came on the screen`);
  }
});

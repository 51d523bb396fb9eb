// One open dialog at a time: a person's double click on the home's drop tile, on a real X
// display, brings up one dialog, and once it is closed the window has none left.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { APP_VERSION, appEnv, launchApp, makeRoot, runToEnd, until } from '../lib/app.js';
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
  // The second press brings the dialog back to the front, hiding and showing it anew.
  const closed = () => dialogsOf(app.child.pid).length === 0;
  assert.ok(await display.pressUntil(shown, 'Escape', closed), 'a second dialog is still up once the first was closed');
  // The window takes input again: the page answers and the tile is there to press.
  assert.equal(await app.page.evaluate(() => window.__TOVU__.builtin('window.is_visible').then(() => 'answered')), 'answered');
  await tile.waitFor({ timeout: 10000 });

  // Whatever asks the window: a second dialog asked while one is up is answered as cancelled.
  assert.equal(await askDialog(app.page, 'First'), 'asked');
  assert.equal(await askDialog(app.page, 'Second'), 'asked');
  assert.deepEqual(await dialogAnswer(app.page, 'Second'), { value: null });
  const first = await display.shown('First');
  assert.ok(first, 'the first dialog never came up');
  assert.ok(await display.pressUntil(first, 'Escape', closed), 'a dialog is still up once the first was closed');
  assert.deepEqual(await dialogAnswer(app.page, 'First'), { value: null });
});

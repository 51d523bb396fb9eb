// The open dialog, driven as a person drives it on a real display, with a drive that stops
// answering: neither a folder it remembers there, nor choosing a file there, nor closing it
// there holds up the window, and the dialog still comes up. Meanwhile the window takes no click,
// as under a modal dialog.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import { fileURLToPath } from 'node:url';
import { join } from 'node:path';
import { launchApp, makeRoot, until } from '../lib/app.js';
import { displayForTest } from '../lib/display.js';
import { askDialog, dialogAnswer, dialogsOf, driveForTest, looksWaitOnTheDrive, showsFolder, waitsOnTheDrive, windowLetGo, within } from '../lib/stuck-drives.js';

// A window on a display of its own over a drive of `kind` inside its media folder, holding
// videos/clip.mp4, whose answers the system keeps none of; null (the test skipped) where no
// such drive or display can be had here. `before(dirs, folder)` runs before the start.
async function windowOverADrive(t, kind, before = () => undefined) {
  const display = await displayForTest(t);
  if (!display) return null;
  const dirs = makeRoot();
  const at = join(dirs.work, 'media', 'drive');
  let app;
  const drive = await driveForTest(t, kind, at, dirs, () => app, { uncached: true });
  if (!drive) return null;
  const folder = join(at, 'videos');
  mkdirSync(folder);
  writeFileSync(join(folder, 'clip.mp4'), 'not much of a video');
  before(dirs, folder);
  app = await launchApp(dirs, display.env);
  const title = await app.page.evaluate(() => window.__TOVU__.builtin('window.title'));
  const windowId = Number(await display.shown(title, 30000));
  return { app, drive, dirs, display, folder, windowId };
}

// The folder Qt's dialogs remember as where the last one was, as a path.
function rememberedFolder(dirs) {
  const conf = readFileSync(join(dirs.home, '.config', 'QtProject.conf'), 'utf8');
  const url = /^lastVisited=(.*)$/m.exec(conf)?.[1];
  return url ? fileURLToPath(url) : null;
}

const answers = (page, ms = 20000) =>
  within(ms, page.evaluate(() => window.__TOVU__.builtin('window.is_visible').then(() => 'answered')));

// Closes the dialog named `title` by hand, while its drive does not answer: with Escape, or,
// once the thread that draws it waits on the drive (it then takes no key), the way a desktop
// ends a window that does not answer. Gives the page's answer. Whichever comes first is taken,
// however long a busy machine takes to handle the key.
async function closeByHand(app, display, id, title) {
  const pid = display.pidOf(id);
  assert.notEqual(pid, app.child.pid, 'the window itself does not answer');
  await display.keys(id, 'Escape');
  let stuck = false;
  let answered = false;
  const closed = app.page.evaluate((name) => window.__asked[name], title).finally(() => (answered = true));
  const waits = until(() => answered || (stuck = waitsOnTheDrive(pid, { mainThread: true })), 60000);
  const answer = await Promise.race([closed, waits.then(() => 'no answer')]);
  if (answer !== 'no answer') return answer;
  assert.ok(stuck, 'the dialog neither closed nor waits on the drive');
  process.kill(pid, 'SIGKILL');
  return dialogAnswer(app.page, title);
}

const ended = (child) => new Promise((r) => (child.exitCode !== null ? r(child.exitCode) : child.once('exit', (code) => r(code))));

for (const kind of ['exfat', 'bindfs']) {
  test(`a dialog closed by hand on a ${kind} drive that stopped answering, and the dialogs after it, leave the window answering`, { timeout: 240000 }, async (t) => {
    const started = await windowOverADrive(t, kind);
    if (!started) return;
    const { app, drive, dirs, display, folder, windowId } = started;
    assert.equal(await askDialog(app.page, 'First', { defaultPath: folder }), 'asked');
    const first = await display.shown('First');
    assert.ok(first, 'the dialog never came up');
    assert.equal(display.transientFor(first), windowId, 'the dialog is not held over the window');
    assert.ok(await until(() => showsFolder(app.child.pid, folder), 30000), 'the dialog never showed the folder');
    await display.keys(first, 'Escape');
    assert.deepEqual(await dialogAnswer(app.page, 'First'), { value: null });
    assert.ok(await until(() => dialogsOf(app.child.pid).length === 0, 10000), 'the dialog is still there once closed');
    // The next starts where the last one was: closed as it came up, it leaves the folder it was in
    // as the one Qt's dialogs remember.
    assert.equal(await askDialog(app.page, 'Again'), 'asked');
    const again = await display.shown('Again');
    assert.ok(again, 'the dialog never came up again');
    await display.keys(again, 'Escape');
    assert.deepEqual(await dialogAnswer(app.page, 'Again'), { value: null });
    assert.ok(await until(() => dialogsOf(app.child.pid).length === 0, 10000), 'the dialog is still there once closed');
    assert.equal(rememberedFolder(dirs), folder, 'the dialog did not start where the last one was');
    // Once more there, and the drive stops answering while it is up.
    assert.equal(await askDialog(app.page, 'Once more'), 'asked');
    const more = await display.shown('Once more');
    assert.ok(more, 'the dialog never came up once more');
    drive.stall();
    assert.ok(await looksWaitOnTheDrive(folder), 'the system still answers for the drive');
    assert.deepEqual(await closeByHand(app, display, more, 'Once more'), { value: null });
    assert.equal(await answers(app.page), 'answered');
    // The next would start where the last one was, and comes up at the home folder instead; the
    // one after is given the home folder.
    for (const [title, options] of [['Second', {}], ['Third', { defaultPath: dirs.home }]]) {
      assert.equal(await askDialog(app.page, title, options), 'asked', title);
      assert.equal(await answers(app.page), 'answered', title);
      const shown = await display.shown(title);
      assert.ok(shown, `${title} never came up`);
      assert.ok(await until(() => showsFolder(app.child.pid, dirs.home), 10000), `${title} is not at the home folder`);
      await display.keys(shown, 'Escape');
      assert.deepEqual(await dialogAnswer(app.page, title), { value: null }, title);
    }
    const exited = ended(app.child);
    app.child.kill('SIGTERM');
    assert.equal(await within(40000, exited), 0, 'the process did not end');
  });

  test(`a start whose remembered dialog folder lies on a ${kind} drive that stopped answering opens its dialog`, { timeout: 240000 }, async (t) => {
    // Where Qt's dialogs keep the folder they were last in.
    const remember = (dirs, folder) => {
      mkdirSync(join(dirs.home, '.config'), { recursive: true });
      writeFileSync(join(dirs.home, '.config', 'QtProject.conf'), `[FileDialog]\nlastVisited=file://${folder}\n`);
    };
    const started = await windowOverADrive(t, kind, remember);
    if (!started) return;
    const { app, drive, dirs, display, folder } = started;
    drive.stall();
    assert.ok(await looksWaitOnTheDrive(folder), 'the system still answers for the drive');
    assert.equal(await askDialog(app.page, 'Open a video'), 'asked');
    assert.equal(await answers(app.page), 'answered');
    const shown = await display.shown('Open a video');
    assert.ok(shown, 'the dialog never came up');
    assert.ok(await until(() => showsFolder(app.child.pid, dirs.home), 10000), 'the dialog is not at the home folder');
    await display.keys(shown, 'Escape');
    assert.deepEqual(await dialogAnswer(app.page, 'Open a video'), { value: null });
  });

  test(`a file chosen in the dialog on a ${kind} drive that stopped answering comes once the drive answers, and the window closes meanwhile`, { timeout: 240000 }, async (t) => {
    const started = await windowOverADrive(t, kind);
    if (!started) return;
    const { app, drive, dirs, display, folder } = started;
    const clip = join(folder, 'clip.mp4');
    // The thread that draws the dialog waits on the drive.
    const dialogWaits = () => [app.child.pid, ...dialogsOf(app.child.pid)].some((pid) => waitsOnTheDrive(pid, { mainThread: true }));
    // Types the clip's path into the dialog named `title` once the drive has stopped answering.
    const chooseOnceStalled = async (title) => {
      assert.equal(await askDialog(app.page, title, { defaultPath: dirs.home, filters: [{ name: 'Video', extensions: ['mp4'] }] }), 'asked');
      const shown = await display.shown(title);
      assert.ok(shown, `${title} never came up`);
      drive.stall();
      assert.ok(await looksWaitOnTheDrive(folder), 'the system still answers for the drive');
      await display.type(shown, clip);
      await display.keys(shown, 'Return');
      assert.ok(await until(dialogWaits, 20000), 'the dialog never looked at the drive');
      assert.equal(await answers(app.page), 'answered');
    };
    await chooseOnceStalled('Pick a clip');
    drive.answer();
    assert.deepEqual(await dialogAnswer(app.page, 'Pick a clip', 30000), { value: clip });

    await chooseOnceStalled('Pick another');
    const exited = ended(app.child);
    app.child.kill('SIGTERM');
    assert.equal(await within(40000, exited), 0, 'the process did not end');
    assert.ok(await until(() => windowLetGo(dirs), 10000), 'the window did not let go of being the one window');
    const next = await within(90000, launchApp(dirs, display.env).then((a) => a, (e) => 'failed: ' + e.message));
    assert.equal(typeof next, 'object', String(next));
    assert.equal(await answers(next.page), 'answered');
    await next.stop();
  });
}

test('a dialog waiting on a drive that stopped answering is cancelled from the window at once, and its process ends once the drive answers', { timeout: 240000 }, async (t) => {
  const started = await windowOverADrive(t, 'bindfs');
  if (!started) return;
  const { app, drive, dirs, display, folder, windowId } = started;
  // Started away from the drive: the folder's names, never listed, offer no completion that would
  // hold the display's input once the dialog waits.
  assert.equal(await askDialog(app.page, 'Stalled', { defaultPath: dirs.home }), 'asked');
  const shown = await display.shown('Stalled');
  assert.ok(shown, 'the dialog never came up');
  drive.stall();
  assert.ok(await looksWaitOnTheDrive(folder), 'the system still answers for the drive');
  await display.type(shown, join(folder, 'clip.mp4'));
  await display.keys(shown, 'Return');
  assert.ok(await until(() => dialogsOf(app.child.pid).some((pid) => waitsOnTheDrive(pid, { mainThread: true })), 20000), 'the dialog never waited on the drive');
  // The Cancel button at the right end of the window's bar.
  const width = Number(/Geometry: (\d+)x/.exec(display.geometry(windowId))?.[1]);
  display.click(windowId, width - 60, 18);
  assert.deepEqual(await dialogAnswer(app.page, 'Stalled', 10000), { value: null });
  assert.equal(await answers(app.page), 'answered');
  drive.answer();
  assert.ok(await until(() => dialogsOf(app.child.pid).length === 0, 30000), "the dialog's process did not end once the drive answered");
});

test('the window takes no click while its open dialog is up, as under a modal dialog', { timeout: 120000 }, async (t) => {
  const display = await displayForTest(t);
  if (!display) return;
  const dirs = makeRoot();
  t.after(() => dirs.remove());
  const app = await launchApp(dirs, display.env);
  const title = await app.page.evaluate(() => window.__TOVU__.builtin('window.title'));
  const windowId = await display.shown(title, 30000);
  // Where each press reached the page: the one made while the dialog is up lands left of the one
  // made after. Both land below the bar the window shows meanwhile.
  await app.page.evaluate(() => {
    window.__presses = [];
    document.addEventListener('mousedown', (e) => window.__presses.push(e.clientX), true);
  });
  assert.equal(await askDialog(app.page, 'Open'), 'asked');
  const shown = await display.shown('Open');
  assert.ok(shown, 'the dialog never came up');
  display.click(windowId, 10, 200);
  // Escape in the window cancels the dialog. The window takes its X input in the order it came,
  // so the click was handled before the key, while the dialog was up, however busy the machine.
  await display.keys(windowId, 'Escape');
  const answer = await dialogAnswer(app.page, 'Open');
  assert.deepEqual(await app.page.evaluate(() => window.__presses), [], 'the click while the dialog was up reached the page');
  assert.deepEqual(answer, { value: null }, 'Escape in the window did not cancel the dialog');
  assert.ok(await until(() => display.windows('Open').length === 0, 10000), 'the dialog is still shown');
  display.click(windowId, 60, 200);
  let presses = [];
  for (const end = Date.now() + 30000; !presses.some((x) => x > 35) && Date.now() < end; ) {
    await new Promise((r) => setTimeout(r, 100));
    presses = await app.page.evaluate(() => window.__presses);
  }
  assert.equal(presses.length, 1, `the click while the dialog was up reached the page (presses at ${presses})`);
  assert.ok(presses[0] > 35, 'the click once the dialog was gone did not reach the page');
});

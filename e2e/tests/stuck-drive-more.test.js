// More of what a drive that stops answering must not hold up: the window, while the open dialog
// remembers a folder there, and the closing of the window.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { mkdirSync } from 'node:fs';
import { join } from 'node:path';
import { launchApp, makeRoot, until } from '../lib/app.js';
import { driveForTest, looksWaitOnTheDrive, showsFolder, within } from '../lib/stuck-drives.js';

// A window started over a drive of `kind` inside its media folder, with a folder `videos` on
// it, whose answers the system keeps none of; null (the test skipped) where no such drive can
// be mounted here.
async function windowOverADrive(t, kind) {
  const dirs = makeRoot();
  const at = join(dirs.work, 'media', 'drive');
  let app;
  const drive = await driveForTest(t, kind, at, dirs, () => app, { uncached: true });
  if (!drive) return null;
  mkdirSync(join(at, 'videos'));
  app = await launchApp(dirs);
  return { app, drive, dirs, folder: join(at, 'videos') };
}

const answers = (page, ms = 20000) =>
  within(ms, page.evaluate(() => window.__TOVU__.builtin('window.is_visible').then(() => 'answered')));

// The dialog starts where it was last; the window's thread never looks there while it may not
// answer, whether the next dialog is given a folder of its own or not.
for (const kind of ['exfat', 'bindfs']) {
  test(`an open dialog after one on a ${kind} drive that stopped answering leaves the window answering`, { timeout: 180000 }, async (t) => {
    const started = await windowOverADrive(t, kind);
    if (!started) return;
    const { app, drive, dirs, folder } = started;
    const ask = (options) =>
      within(
        10000,
        app.page.evaluate((o) => {
          window.__TOVU__.builtin('dialog.open', o).catch(() => null);
          return 'asked';
        }, options),
      );
    assert.equal(await ask({ defaultPath: folder }), 'asked');
    assert.ok(await until(() => showsFolder(app.child.pid, folder), 30000), 'the dialog never showed the folder');
    drive.stall();
    assert.ok(await looksWaitOnTheDrive(folder), 'the system still answers for the drive');
    for (const options of [{}, { defaultPath: dirs.home }]) {
      assert.equal(await ask(options), 'asked', JSON.stringify(options));
      assert.equal(await answers(app.page), 'answered', JSON.stringify(options));
    }
    const exited = new Promise((r) => (app.child.exitCode !== null ? r(app.child.exitCode) : app.child.once('exit', (code) => r(code))));
    app.child.kill('SIGTERM');
    assert.equal(await within(40000, exited), 0, 'the process did not end');
  });
}

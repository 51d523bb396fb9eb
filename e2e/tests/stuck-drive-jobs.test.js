// A highlight saved onto a stick or card that stops answering: an engine killed while a file of
// its is open there cannot end until the drive answers (exfat-fuse answers no close meanwhile).
// Cancel, the next job, a deletion of the project and closing the window answer all the same,
// the next start opens a window, and once the drive answers nothing of the jobs is left.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { mkdirSync } from 'node:fs';
import { join } from 'node:path';
import { launchApp, makeRoot, makeVideo, until } from '../lib/app.js';
import { driveForTest, enginesOf, holdsAFileOn, processGone, within } from '../lib/stuck-drives.js';

// Polls the page until `read` gives something, or gives its last answer after ms.
async function eventually(page, read, arg, ms) {
  const end = Date.now() + ms;
  for (;;) {
    const found = await within(5000, page.evaluate(read, arg));
    if ((found && found !== 'no answer') || Date.now() > end) return found;
    await new Promise((r) => setTimeout(r, 100));
  }
}

for (const kind of ['exfat', 'bindfs']) {
  test(`a highlight saved onto a ${kind} drive that stops answering holds up no stop, no job, no deletion and no exit`, { timeout: 280000 }, async (t) => {
    const dirs = makeRoot();
    const at = join(dirs.root, 'stick');
    let app;
    const drive = await driveForTest(t, kind, at, dirs, () => app);
    if (!drive) return;
    const video = join(dirs.root, 'trip.mp4');
    makeVideo(video, 6);
    // The highlight goes onto the drive, and its engine waits there with its file open.
    const env = { TOVU_OUTPUT_DIR: at, TOVU_STANDIN_HANG: 'process@draft' };
    app = await launchApp(dirs, env);
    const { page } = app;
    const call = (name, args) =>
      within(
        30000,
        page.evaluate(([n, a]) => window.__TOVU__.invoke(n, a).then((r) => ({ r }), (e) => ({ e: String(e?.message ?? e) })), [name, args]),
      );
    const probed = await call('probe_video', { path: video });
    const hash = probed.r?.file_hash;
    assert.ok(hash, JSON.stringify(probed));
    // A project the deletion knows.
    mkdirSync(join(dirs.work, 'media', hash), { recursive: true });

    // Starts a highlight and gives its engine once it holds a file on the drive; the drive then
    // stops answering.
    const stuckJob = async (name) => {
      await page.evaluate(
        ([n, a]) => {
          window.jobs ??= {};
          window.__TOVU__.invoke('run_pipeline', a).then(
            (r) => (window.jobs[n] = r),
            (e) => (window.jobs[n] = { failed: String(e?.message ?? e) }),
          );
        },
        [name, { paths: [video], fileHash: hash, duration: 'auto', preset: 'balanced', stills: 0, useApi: false, fast: true }],
      );
      const engine = await until(() => enginesOf(app.child.pid, 'process').find((pid) => holdsAFileOn(pid, at)), 90000);
      assert.ok(engine, `the ${name} job never wrote onto the drive: ` + JSON.stringify(await within(5000, page.evaluate(() => window.jobs))));
      drive.stall();
      return engine;
    };
    const outcome = (name) => eventually(page, (n) => window.jobs?.[n], name, 20000);
    // Each case lets the drive answer again at its end, whatever it found.
    const step = (name, run) =>
      t.test(name, async () => {
        try {
          await run();
        } finally {
          drive.answer();
        }
      });

    await step('Cancel answers, its job resolves and the next job runs', async () => {
      const engine = await stuckJob('first');
      assert.deepEqual(await call('cancel_run', {}), { r: true });
      assert.equal((await outcome('first'))?.detail, 'cancelled');
      // A job that does not touch the drive.
      const prepared = await within(90000, call('prepare_media', { paths: [video], force: false }));
      assert.equal(prepared?.r?.ok, true, JSON.stringify(prepared));
      drive.answer();
      assert.ok(await until(() => processGone(engine, true), 30000), 'the stopped engine was never reaped');
    });

    await step('deleting the project stops its job and answers', async () => {
      const engine = await stuckJob('second');
      const deleted = await within(60000, call('delete_project', { fileHash: hash, trashMade: false }));
      assert.ok(deleted?.r, JSON.stringify(deleted));
      assert.equal((await outcome('second'))?.detail, 'cancelled');
      drive.answer();
      assert.ok(await until(() => processGone(engine, true), 30000), 'the stopped engine was never reaped');
      mkdirSync(join(dirs.work, 'media', hash), { recursive: true });
    });

    await step('closing the window ends the process and the next start opens a window', async () => {
      const engine = await stuckJob('third');
      const exited = new Promise((r) => (app.child.exitCode !== null ? r(app.child.exitCode) : app.child.once('exit', (code) => r(code))));
      app.child.kill('SIGTERM');
      assert.equal(await within(40000, exited), 0, 'the process did not end');
      const next = await within(90000, launchApp(dirs, env).then((a) => a, (e) => 'failed: ' + e.message));
      assert.equal(typeof next, 'object', String(next));
      app = next;
      assert.equal(await within(10000, next.page.evaluate(() => window.__TOVU__.builtin('window.is_visible').then(() => 'answered'))), 'answered');
      // Once the drive answers, the engine the closed window stopped ends too.
      drive.answer();
      assert.ok(await until(() => processGone(engine), 30000), 'the stopped engine never ended');
    });
  });
}

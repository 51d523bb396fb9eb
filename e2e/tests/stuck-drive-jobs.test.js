// Engine jobs on a stick or card that stops answering: a highlight saved onto it, and the
// preview of a video that lies on it. An engine killed while a file of its is open there cannot
// end until the drive answers (exfat-fuse answers no close meanwhile). Cancel, the next job, a
// deletion of the project and closing the window answer all the same, the next start opens a
// window, and once the drive answers nothing of the jobs is left: no process, and nothing they
// were making. (Saving clips is stopped the same way as the highlight: a job of the project's,
// in the foreground, its files made and claimed as the highlight's are.)
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { mkdirSync, readdirSync } from 'node:fs';
import { join } from 'node:path';
import { launchApp, makeRoot, makeVideo, until } from '../lib/app.js';
import {
  driveForTest,
  enginesOf,
  holdsAFileOn,
  jobLeftovers,
  processesOver,
  processGone,
  processTree,
  within,
} from '../lib/stuck-drives.js';

// Polls the page until `read` gives something, or gives its last answer after ms.
async function eventually(page, read, arg, ms) {
  const end = Date.now() + ms;
  for (;;) {
    const found = await within(5000, page.evaluate(read, arg));
    if ((found && found !== 'no answer') || Date.now() > end) return found;
    await new Promise((r) => setTimeout(r, 100));
  }
}

// A window over a drive of `kind` at <root>/stick for one test, and the steps of its cases, or
// null where the drive cannot be mounted. `env(at)` is the window's; `videoOnDrive` puts the
// video on the drive (else beside it); `job(video, hash)` is the command and its arguments,
// which the engine runs as `subcommand`.
async function onAStuckDrive(t, kind, { env: envAt, videoOnDrive, job, subcommand }) {
  const dirs = makeRoot();
  const at = join(dirs.root, 'stick');
  let app;
  const drive = await driveForTest(t, kind, at, dirs, () => app);
  if (!drive) return null;
  const env = envAt(at);
  const video = join(videoOnDrive ? at : dirs.root, 'trip.mp4');
  makeVideo(video, 6);
  app = await launchApp(dirs, env);
  const call = (name, args) =>
    within(
      30000,
      app.page.evaluate(([n, a]) => window.__TOVU__.invoke(n, a).then((r) => ({ r }), (e) => ({ e: String(e?.message ?? e) })), [name, args]),
    );
  const probed = await call('probe_video', { path: video });
  const hash = probed.r?.file_hash;
  assert.ok(hash, JSON.stringify(probed));
  // A project the deletion knows.
  mkdirSync(join(dirs.work, 'media', hash), { recursive: true });
  const [command, args] = job(video, hash);
  const on = {
    dirs,
    at,
    drive,
    hash,
    call,
    // Starts the job and gives its engine once it holds a file on the drive; the drive then
    // stops answering. `makes` says whether the job makes files of its own there.
    async stuckJob(name, makes) {
      await app.page.evaluate(
        ([n, c, a]) => {
          window.jobs ??= {};
          window.__TOVU__.invoke(c, a).then(
            (r) => (window.jobs[n] = r),
            (e) => (window.jobs[n] = { failed: String(e?.message ?? e) }),
          );
        },
        [name, command, args],
      );
      const engine = await until(() => enginesOf(app.child.pid, subcommand).find((pid) => holdsAFileOn(pid, at)), 90000);
      assert.ok(engine, `the ${name} job never held a file on the drive: ` + JSON.stringify(await within(5000, app.page.evaluate(() => window.jobs))));
      assert.equal(jobLeftovers(at).length > 0, makes, 'what the job made on the drive: ' + jobLeftovers(at));
      drive.stall();
      return engine;
    },
    outcome: (name) => eventually(app.page, (n) => window.jobs?.[n], name, 20000),
    // Each case lets the drive answer again at its end, whatever it found.
    step: (name, run) =>
      t.test(name, async () => {
        try {
          await run();
        } finally {
          drive.answer();
        }
      }),
    // Once the drive answers: the stopped engine is reaped, and nothing it was making is left
    // on the drive (no partial file, no claim of a name).
    async nothingLeftOnceItAnswers(engine, reaped = true) {
      drive.answer();
      assert.ok(await until(() => processGone(engine, reaped), 30000), 'the stopped engine never ended');
      await until(() => jobLeftovers(at).length === 0, 30000);
      assert.deepEqual(jobLeftovers(at), [], 'what the stopped job was making is still on the drive');
    },
    // Closes the window while the engine is stuck: the process ends and the next start opens a
    // window; once the drive answers, nothing of the closed window is left.
    async closeAndStartAgain(engine) {
      const exited = new Promise((r) => (app.child.exitCode !== null ? r(app.child.exitCode) : app.child.once('exit', (code) => r(code))));
      app.child.kill('SIGTERM');
      assert.equal(await within(40000, exited), 0, 'the process did not end');
      const next = await within(90000, launchApp(dirs, env).then((a) => a, (e) => 'failed: ' + e.message));
      assert.equal(typeof next, 'object', String(next));
      app = next;
      assert.equal(await within(10000, next.page.evaluate(() => window.__TOVU__.builtin('window.is_visible').then(() => 'answered'))), 'answered');
      // The engine the closed window stopped ends too, no longer its child.
      await on.nothingLeftOnceItAnswers(engine, false);
      // Every process still running over the folders is the new window's.
      const strays = () => processesOver(dirs).filter((pid) => !processTree(next.child.pid).includes(pid) && !processGone(pid));
      await until(() => strays().length === 0, 30000);
      assert.deepEqual(strays(), [], 'a process of the closed window still runs');
    },
  };
  return on;
}

for (const kind of ['exfat', 'bindfs']) {
  test(`a highlight saved onto a ${kind} drive that stops answering holds up no stop, no job, no deletion and no exit`, { timeout: 280000 }, async (t) => {
    // The highlight goes onto the drive, and its engine waits there with its files open.
    const on = await onAStuckDrive(t, kind, {
      env: (at) => ({ TOVU_OUTPUT_DIR: at, TOVU_STANDIN_HANG: 'process@draft' }),
      videoOnDrive: false,
      job: (video, hash) => [
        'run_pipeline',
        { paths: [video], fileHash: hash, duration: 'auto', preset: 'balanced', stills: 0, useApi: false, fast: true },
      ],
      subcommand: 'process',
    });
    if (!on) return;
    const { call, hash, dirs } = on;

    await on.step('Cancel answers, its job resolves and the next job runs', async () => {
      const engine = await on.stuckJob('first', true);
      assert.deepEqual(await call('cancel_run', {}), { r: true });
      assert.equal((await on.outcome('first'))?.detail, 'cancelled');
      // A job that does not touch the drive.
      const prepared = await within(90000, call('prepare_media', { paths: [join(dirs.root, 'trip.mp4')], force: false }));
      assert.equal(prepared?.r?.ok, true, JSON.stringify(prepared));
      await on.nothingLeftOnceItAnswers(engine);
    });

    await on.step('deleting the project stops its job and answers', async () => {
      const engine = await on.stuckJob('second', true);
      const deleted = await within(60000, call('delete_project', { fileHash: hash, trashMade: false }));
      assert.ok(deleted?.r, JSON.stringify(deleted));
      assert.equal((await on.outcome('second'))?.detail, 'cancelled');
      await on.nothingLeftOnceItAnswers(engine);
      mkdirSync(join(dirs.work, 'media', hash), { recursive: true });
    });

    await on.step('closing the window ends the process and the next start opens a window', async () => {
      await on.closeAndStartAgain(await on.stuckJob('third', true));
    });
  });

  test(`the preview of a video on a ${kind} drive that stops answering holds up no stop, no job, no deletion and no exit`, { timeout: 280000 }, async (t) => {
    // The engine preparing the preview holds the video open on the drive, and waits.
    const on = await onAStuckDrive(t, kind, {
      env: () => ({ TOVU_STANDIN_HANG: 'prepare@strip' }),
      videoOnDrive: true,
      job: (video) => ['prepare_media', { paths: [video], force: false }],
      subcommand: 'prepare',
    });
    if (!on) return;
    const { call, hash, dirs, at } = on;
    const local = join(dirs.root, 'home.mp4');
    makeVideo(local, 6);
    // The preparation writes nothing on the drive: what is there stays as it was.
    const untouched = () => assert.deepEqual(readdirSync(at, { recursive: true }).filter((p) => !p.startsWith('.')), ['trip.mp4']);

    await on.step('Cancel answers, its job resolves and the next job runs', async () => {
      const engine = await on.stuckJob('first', false);
      assert.deepEqual(await call('cancel_run', {}), { r: true });
      assert.equal((await on.outcome('first'))?.detail, 'cancelled');
      // A job on a video of the disk.
      const proposed = await within(90000, call('propose_moments', { paths: [local], count: 3 }));
      assert.equal(proposed?.r?.ok, true, JSON.stringify(proposed));
      await on.nothingLeftOnceItAnswers(engine);
      untouched();
    });

    await on.step('deleting the project answers, and Cancel then stops the preparation', async () => {
      const engine = await on.stuckJob('second', false);
      const deleted = await within(60000, call('delete_project', { fileHash: hash, trashMade: false }));
      assert.ok(deleted?.r, JSON.stringify(deleted));
      // A preparation holds no project, so the deletion does not stop it: Cancel does.
      assert.deepEqual(await call('cancel_run', {}), { r: true });
      assert.equal((await on.outcome('second'))?.detail, 'cancelled');
      await on.nothingLeftOnceItAnswers(engine);
      untouched();
      mkdirSync(join(dirs.work, 'media', hash), { recursive: true });
    });

    await on.step('closing the window ends the process and the next start opens a window', async () => {
      await on.closeAndStartAgain(await on.stuckJob('third', false));
      untouched();
    });
  });
}

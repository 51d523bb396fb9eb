// A drive that stops answering (a network share gone, a stick pulled half-way): the window
// goes on answering while a file on it is asked for or a video on it plays, closing the window
// ends the process while a command is stuck there, and the window opens while the brand's logo
// lies there.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { spawn, spawnSync } from 'node:child_process';
import { mkdirSync, readFileSync, readdirSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { launchApp, makeRoot, makeVideo, until } from '../lib/app.js';

// `from` shown at `at` through bindfs, run in the foreground so that it can be stopped (the
// drive stalls: every access waits for an answer) and let go again. Null, with why, when this
// machine cannot mount it.
async function stallableDrive(from, at) {
  if (process.getuid() !== 0) return { why: 'needs root to mount a file system' };
  if (spawnSync('which', ['bindfs']).status !== 0) return { why: 'bindfs is missing' };
  mkdirSync(from, { recursive: true });
  mkdirSync(at, { recursive: true });
  const daemon = spawn('bindfs', ['-f', from, at], { stdio: 'ignore' });
  const mounted = () => readFileSync('/proc/self/mountinfo', 'utf8').includes(' ' + at + ' ');
  if (!(await until(mounted, 10000))) {
    daemon.kill('SIGKILL');
    return { why: 'bindfs could not mount' };
  }
  return {
    stall: () => daemon.kill('SIGSTOP'),
    remove: () => {
      daemon.kill('SIGCONT');
      spawnSync('umount', ['-l', at]);
      daemon.kill('SIGKILL');
    },
  };
}

// Whether a thread of the process waits for the stalled drive: for its answer, or for a page of
// a file that the drive was asked for.
function waitsOnTheDrive(pid) {
  try {
    return readdirSync(`/proc/${pid}/task`).some((tid) => {
      try {
        return /request_wait_answer|folio_wait_bit/.test(readFileSync(`/proc/${pid}/task/${tid}/wchan`, 'utf8'));
      } catch {
        return false;
      }
    });
  } catch {
    return false;
  }
}

// Kills what still runs over these folders: a window that never came up far enough to be
// driven is not stopped by its test.
function killAppsOver(dirs) {
  for (const pid of readdirSync('/proc').filter((name) => /^\d+$/.test(name))) {
    try {
      if (readFileSync(`/proc/${pid}/environ`, 'utf8').split('\0').includes('TOVU_WORK_DIR=' + dirs.work))
        process.kill(Number(pid), 'SIGKILL');
    } catch {
      // gone meanwhile, or not ours to read
    }
  }
}

// What p gives, or 'no answer' once ms have passed.
function within(ms, p) {
  let timer;
  return Promise.race([p, new Promise((r) => (timer = setTimeout(() => r('no answer'), ms)))]).finally(() =>
    clearTimeout(timer),
  );
}

// A window started over a drive in its media folder holding one video of `seconds`, which can
// be made to stop answering; null (the test skipped) where no such drive can be mounted here.
// The drive answers again before anything is removed from it.
async function windowOverADrive(t, video, seconds) {
  const dirs = makeRoot();
  const real = join(dirs.root, 'drive');
  mkdirSync(real);
  makeVideo(join(real, video), seconds);
  // Inside the media folder the window is granted from the start.
  const at = join(dirs.work, 'media', 'drive');
  const drive = await stallableDrive(real, at);
  if (drive.why) {
    dirs.remove();
    t.skip(drive.why);
    return null;
  }
  let app;
  t.after(async () => {
    await app?.stop();
    drive.remove();
    await dirs.remove();
  });
  app = await launchApp(dirs);
  return { app, drive, at };
}

test('a stuck drive holds up neither the window nor its closing', { timeout: 180000 }, async (t) => {
  const started = await windowOverADrive(t, 'clip.mp4');
  if (!started) return;
  const { app, drive, at } = started;
  const { page, child } = app;
  const clip = join(at, 'clip.mp4');
  assert.equal(await page.evaluate(() => window.__TOVU__.builtin('window.is_visible').then(() => 'answered')), 'answered');
  drive.stall();

  await t.test('a file asked for on the stuck drive leaves the window answering', async () => {
    const sent = await within(
      10000,
      page.evaluate((p) => {
        const request = new XMLHttpRequest();
        request.open('GET', window.__TOVU__.assetUrl(p));
        request.send();
        return 'sent';
      }, clip),
    );
    assert.equal(sent, 'sent');
    assert.ok(await until(() => waitsOnTheDrive(child.pid), 20000), 'nothing asked the drive');
    const answer = await within(
      10000,
      page.evaluate(() => window.__TOVU__.builtin('window.is_visible').then(() => 'answered')),
    );
    assert.equal(answer, 'answered');
  });

  await t.test('closing while a command waits on the stuck drive ends the process', async () => {
    const said = await within(
      10000,
      page.evaluate(
      (p) =>
        Promise.race([
          window.__TOVU__.invoke('probe_video', { path: p }).then(
            (r) => 'answered ' + JSON.stringify(r),
            (e) => 'failed ' + e.message,
          ),
          new Promise((r) => setTimeout(() => r('waiting'), 1000)),
        ]),
      clip,
      ),
    );
    assert.equal(said, 'waiting');
    const exited = new Promise((r) => (child.exitCode !== null ? r(child.exitCode) : child.once('exit', (code) => r(code))));
    child.kill('SIGTERM');
    const code = await within(60000, exited);
    assert.notEqual(code, 'no answer', 'the process did not end');
    assert.equal(code, 0);
  });
});

test('the window opens while the logo lies on a stuck drive', { timeout: 180000 }, async (t) => {
  const dirs = makeRoot();
  const real = join(dirs.root, 'drive');
  const at = join(dirs.root, 'brand');
  const drive = await stallableDrive(real, at);
  if (drive.why) {
    dirs.remove();
    t.skip(drive.why);
    return;
  }
  t.after(async () => {
    killAppsOver(dirs);
    drive.remove();
    await dirs.remove();
  });
  writeFileSync(join(real, 'logo.png'), 'a logo');
  writeFileSync(join(dirs.work, 'settings.json'), JSON.stringify({ clip_style: { logo: join(at, 'logo.png') } }));
  drive.stall();
  const app = await within(90000, launchApp(dirs));
  assert.notEqual(app, 'no answer', 'the window never came up');
  const answer = await within(
    10000,
    app.page.evaluate(() => window.__TOVU__.builtin('window.is_visible').then(() => 'answered')),
  );
  assert.equal(answer, 'answered');
});

test('a video playing when its drive stops answering leaves the window answering', { timeout: 180000 }, async (t) => {
  const started = await windowOverADrive(t, 'long.mp4', 60);
  if (!started) return;
  const { app, drive, at } = started;
  const playing = await within(
    30000,
    app.page.evaluate(async (p) => {
      const video = document.createElement('video');
      video.muted = true;
      video.src = window.__TOVU__.assetUrl(p);
      document.body.appendChild(video);
      window.playing = video;
      await video.play();
      return 'playing';
    }, join(at, 'long.mp4')),
  );
  assert.equal(playing, 'playing');
  drive.stall();
  // Far ahead: bytes not read yet are asked for.
  await within(10000, app.page.evaluate(() => (window.playing.currentTime = 50)));
  assert.ok(await until(() => waitsOnTheDrive(app.child.pid), 20000), 'nothing asked the drive');
  const answer = await within(
    10000,
    app.page.evaluate(() => window.__TOVU__.builtin('window.is_visible').then(() => 'answered')),
  );
  assert.equal(answer, 'answered');
});

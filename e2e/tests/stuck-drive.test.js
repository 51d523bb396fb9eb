// A drive that stops answering (a network share gone, a stick pulled half-way): the window
// goes on answering while a file on it is asked for or a video on it plays, closing the window
// ends the process while a command is stuck there, and the window opens while the brand's logo
// lies there.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { mkdirSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { launchApp, makeRoot, makeVideo, until } from '../lib/app.js';
import { driveForTest, showsFolder, waitsOnTheDrive, windowLetGo, within } from '../lib/stuck-drives.js';

// A window started over a drive of `kind` in its media folder holding one video of `seconds`,
// which can be made to stop answering; null (the test skipped) where no such drive can be
// mounted here. The drive answers again before anything is removed from it.
async function windowOverADrive(t, video, seconds, kind = 'bindfs') {
  const dirs = makeRoot();
  // Inside the media folder the window is granted from the start.
  const at = join(dirs.work, 'media', 'drive');
  let app;
  const drive = await driveForTest(t, kind, at, dirs, () => app);
  if (!drive) return null;
  makeVideo(join(at, video), seconds);
  app = await launchApp(dirs);
  return { app, drive, at, dirs };
}

for (const kind of ['exfat', 'bindfs']) test(`a stuck ${kind} drive holds up neither the window nor its closing`, { timeout: 180000 }, async (t) => {
  const started = await windowOverADrive(t, 'clip.mp4', 6, kind);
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

for (const kind of ['exfat', 'bindfs']) test(`the window opens while the logo lies on a stuck ${kind} drive`, { timeout: 180000 }, async (t) => {
  const dirs = makeRoot();
  const at = join(dirs.root, 'brand');
  let app;
  const drive = await driveForTest(t, kind, at, dirs, () => (typeof app === 'object' ? app : null));
  if (!drive) return;
  writeFileSync(join(at, 'logo.png'), 'a logo');
  writeFileSync(join(dirs.work, 'settings.json'), JSON.stringify({ clip_style: { logo: join(at, 'logo.png') } }));
  drive.stall();
  app = await within(90000, launchApp(dirs));
  assert.notEqual(app, 'no answer', 'the window never came up');
  // The start-up's grants walk to the logo, and wait there.
  assert.ok(await until(() => waitsOnTheDrive(app.child.pid), 20000), 'nothing asked the drive');
  const answer = await within(
    10000,
    app.page.evaluate(() => window.__TOVU__.builtin('window.is_visible').then(() => 'answered')),
  );
  assert.equal(answer, 'answered');
});

// Seeking asks for new bytes and lets the old request go; leaving the video lets go of its file:
// closing a file there waits for an exFAT card, so none is closed on the window's thread. The
// window then closes, and the next start opens one.
for (const kind of ['exfat', 'bindfs']) {
  test(`a video playing when its ${kind} drive stops answering leaves the window answering, closing and starting again`, { timeout: 180000 }, async (t) => {
    const started = await windowOverADrive(t, 'long.mp4', 60, kind);
    if (!started) return;
    const { app, drive, at, dirs } = started;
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
    const answers = () =>
      within(10000, app.page.evaluate(() => window.__TOVU__.builtin('window.is_visible').then(() => 'answered')));
    // Far ahead: bytes not read yet are asked for.
    await within(10000, app.page.evaluate(() => (window.playing.currentTime = 50)));
    assert.ok(await until(() => waitsOnTheDrive(app.child.pid), 20000), 'nothing asked the drive');
    assert.equal(await answers(), 'answered', 'after the seek');
    await within(10000, app.page.evaluate(() => (window.playing.currentTime = 10)));
    assert.equal(await answers(), 'answered', 'after a seek back');
    await within(
      10000,
      app.page.evaluate(() => {
        window.playing.removeAttribute('src');
        window.playing.load();
        window.playing.remove();
      }),
    );
    assert.equal(await answers(), 'answered', 'after leaving the video');

    const exited = new Promise((r) => (app.child.exitCode !== null ? r(app.child.exitCode) : app.child.once('exit', (code) => r(code))));
    app.child.kill('SIGTERM');
    // The next start opens a window, while the drive still does not answer.
    assert.ok(await until(() => windowLetGo(dirs), 40000), 'the window never let go');
    const next = await within(90000, launchApp(dirs).then((a) => a, (e) => 'failed: ' + e.message));
    assert.equal(typeof next, 'object', String(next));
    assert.equal(await within(10000, next.page.evaluate(() => window.__TOVU__.builtin('window.is_visible').then(() => 'answered'))), 'answered');
    await next.stop();
    // Once the drive answers, the old window has ended.
    drive.answer();
    assert.notEqual(await within(30000, exited), 'no answer', 'the old window never ended');
  });
}

// The open dialog looks at the folder it starts in: one on a drive that does not answer is not
// where it starts, and the dialog comes up at the home folder instead.
for (const kind of ['exfat', 'bindfs']) {
  test(`the open dialog asked to start on a stuck ${kind} drive leaves the window answering`, { timeout: 180000 }, async (t) => {
    const started = await windowOverADrive(t, 'clip.mp4', 4, kind);
    if (!started) return;
    const { app, drive, at, dirs } = started;
    drive.stall();
    const asked = await within(
      10000,
      app.page.evaluate((p) => {
        window.__TOVU__.builtin('dialog.open', { defaultPath: p }).catch(() => null);
        return 'asked';
      }, at),
    );
    assert.equal(asked, 'asked');
    const answer = await within(
      20000,
      app.page.evaluate(() => window.__TOVU__.builtin('window.is_visible').then(() => 'answered')),
    );
    assert.equal(answer, 'answered');
    assert.ok(await until(() => showsFolder(app.child.pid, dirs.home), 20000), 'the dialog never came up at the home folder');
    const exited = new Promise((r) => (app.child.exitCode !== null ? r(app.child.exitCode) : app.child.once('exit', (code) => r(code))));
    app.child.kill('SIGTERM');
    assert.equal(await within(40000, exited), 0, 'the process did not end');
  });
}

import { test } from 'node:test';
import assert from 'node:assert/strict';
import { writeFileSync, symlinkSync, existsSync, readdirSync, mkdirSync, chmodSync, readFileSync, statSync } from 'node:fs';
import { spawn } from 'node:child_process';
import { connect } from 'node:net';
import { dirname, join } from 'node:path';
import { launchApp, makeRoot, makeVideo, runToEnd } from '../lib/app.js';

async function until(what, probe, ms = 15000) {
  const end = Date.now() + ms;
  for (;;) {
    const value = await probe();
    if (value) return value;
    if (Date.now() > end) throw new Error('timed out waiting for ' + what);
    await new Promise((r) => setTimeout(r, 100));
  }
}

// XMLHttpRequest from the page: {status, text}, or status -1 when the request failed.
function xhr(page, url) {
  return page.evaluate(
    (u) =>
      new Promise((resolve) => {
        const r = new XMLHttpRequest();
        try {
          r.open('GET', u);
        } catch (e) {
          resolve({ status: -2, text: String(e) });
          return;
        }
        r.onload = () => resolve({ status: r.status, text: r.responseText });
        r.onerror = () => resolve({ status: -1, text: '' });
        r.send();
      }),
    url,
  );
}

test('start-up: the window shows, commands answer, events arrive, granted media play, the rest is refused', async (t) => {
  const dirs = makeRoot();
  t.after(() => dirs.remove());
  const media = join(dirs.work, 'media');
  makeVideo(join(media, 'clip.mp4'));
  writeFileSync(join(media, 'note.png'), 'granted picture');
  writeFileSync(join(media, 'note.txt'), 'granted, but not a picture');
  writeFileSync(join(media, 'page.html'), '<script>window.__TOVU__.invoke("settings")</script>');
  writeFileSync(join(dirs.root, 'secret.txt'), 'not for the page');
  symlinkSync('/etc/passwd', join(media, 'passwd-link'));
  symlinkSync(join(dirs.root, 'secret.txt'), join(media, 'secret-link'));

  const app = await launchApp(dirs);
  t.after(() => app.stop());
  const { page } = app;

  await t.test('the page tells the native side it is ready and the window shows', async () => {
    await until('the window to show', () => page.evaluate(() => window.__TOVU__.builtin('window.is_visible')));
    // The interface has rendered its first screen.
    await until('the first screen', () => page.evaluate(() => document.getElementById('root').childElementCount > 0));
    const shot = await page.screenshot();
    assert.ok(shot.length > 1000);
  });

  await t.test('commands answer and refusals arrive as sentences with their kind', async () => {
    const about = await page.evaluate(() => window.__TOVU__.invoke('about_this_tovu'));
    assert.deepEqual(Object.keys(about), ['version', 'os', 'arch']);
    assert.equal(about.os, 'linux');
    const refused = (name, args) =>
      page.evaluate(
        ([name, args]) => window.__TOVU__.invoke(name, args).catch((e) => ({ error: e instanceof Error, kind: e.kind, message: e.message })),
        [name, args],
      );
    assert.deepEqual(await refused('Settings', {}), { error: true, kind: 'refused', message: 'Tovu has no command named \u201CSettings\u201D.' });
    const badArgs = await refused('open_known_page', { which: 3 });
    assert.equal(badArgs.kind, 'refused');
    assert.match(badArgs.message, /can't use the value of \u201Cwhich\u201D/);
    const failed = await refused('probe_video', { path: '/nowhere/a.mp4' });
    assert.deepEqual([failed.kind, failed.message], ['other', 'No such file: /nowhere/a.mp4']);
    const notAllowed = await page.evaluate(() =>
      window.__TOVU__.builtin('window.set_size', { width: 10 }).catch((e) => ({ kind: e.kind, message: e.message })));
    assert.deepEqual(notAllowed, { kind: 'not_allowed', message: 'The window is not allowed to use \u201Cwindow.set_size\u201D.' });
    // Options an operation cannot use are refused with its own sentence; nothing is changed.
    const misfits = await page.evaluate(async () => {
      const cases = [
        ['window.set_theme', { theme: 'blue' }],
        ['window.set_theme', { theme: 3 }],
        ['window.set_background_color', {}],
        ['window.set_background_color', { color: 'not a colour' }],
        ['event.emit', { payload: 1 }],
        ['dialog.open', { directory: 'yes' }],
      ];
      const out = [];
      for (const [op, options] of cases) {
        out.push(await window.__TOVU__.builtin(op, options).then(() => 'answered', (e) => `${e.kind}: ${e.message}`));
      }
      return out;
    });
    assert.deepEqual(misfits, [
      'refused: The window theme must be \u201Clight\u201D, \u201Cdark\u201D or null.',
      'refused: The window theme must be \u201Clight\u201D, \u201Cdark\u201D or null.',
      'refused: That is not a colour the window can use.',
      'refused: That is not a colour the window can use.',
      'refused: An event needs a name.',
      "refused: The open dialog can't use those options.",
    ]);
    // The answers are of the types the table describes.
    const answers = await page.evaluate(async () => [
      typeof (await window.__TOVU__.builtin('app.name')),
      typeof (await window.__TOVU__.builtin('window.theme')),
      await window.__TOVU__.builtin('window.set_theme', { theme: null }),
    ]);
    assert.deepEqual(answers, ['string', 'string', null]);
  });

  await t.test('an event arrives before the result of the call that made it', async () => {
    const seen = await page.evaluate(async () => {
      const seen = [];
      const stop = await window.__TOVU__.listen('tovu:e2e', (e) => seen.push('event ' + e.payload.n));
      const calls = [1, 2, 3].map((n) =>
        window.__TOVU__.builtin('event.emit', { event: 'tovu:e2e', payload: { n } }).then(() => seen.push('result ' + n)),
      );
      await Promise.all(calls);
      stop();
      await window.__TOVU__.builtin('event.emit', { event: 'tovu:e2e', payload: { n: 4 } });
      return seen;
    });
    assert.deepEqual(seen, ['event 1', 'result 1', 'event 2', 'result 2', 'event 3', 'result 3']);
  });

  await t.test('a granted video plays and seeks', async () => {
    const played = await page.evaluate(async (path) => {
      const video = document.createElement('video');
      video.muted = true;
      video.src = window.__TOVU__.assetUrl(path);
      document.body.appendChild(video);
      const once = (name) => new Promise((resolve, reject) => {
        video.addEventListener(name, resolve, { once: true });
        video.addEventListener('error', () => reject(new Error('video error ' + (video.error && video.error.code))), { once: true });
      });
      await video.play();
      while (video.currentTime < 0.3) await once('timeupdate');
      const seeked = once('seeked');
      video.currentTime = 4.2;
      await seeked;
      const at = video.currentTime;
      video.pause();
      return { at, duration: video.duration, width: video.videoWidth };
    }, join(media, 'clip.mp4'));
    assert.ok(Math.abs(played.at - 4.2) < 0.5, 'seeked to ' + played.at);
    assert.ok(played.duration > 5, 'duration ' + played.duration);
    assert.equal(played.width, 320);
  });

  await t.test('files outside the grants are refused, however they are spelled', async () => {
    const granted = await xhr(page, await page.evaluate((p) => window.__TOVU__.assetUrl(p), join(media, 'note.png')));
    assert.deepEqual(granted, { status: 200, text: 'granted picture' });
    const base = 'app://tovu/local' + media.split('/').map(encodeURIComponent).join('/');
    const refused = [
      'app://tovu/local/etc/passwd',
      base + '/../../secret.txt',
      base + '/%2e%2e/%2e%2e/secret.txt',
      base + '%2F..%2F..%2Fsecret.txt',
      base + '/%2E%2E%2F%2E%2E%2Fsecret.txt',
      base + '/passwd-link',
      base + '/secret-link',
      base + '/note.txt%00.png',
      base + '/note.txt',
      base + '/page.html',
      base.replace(/\/media$/, '%2Fmedia') + '/note.png',
      'app://tovu/local' + dirs.root + '/secret.txt',
      'app://other/local' + media + '/note.txt',
    ];
    for (const url of refused) {
      const answer = await xhr(page, url);
      assert.notEqual(answer.status, 200, url);
      assert.ok(!answer.text.includes('root:') && !answer.text.includes('not for the page'), url);
    }
    assert.equal((await xhr(page, 'app://tovu/no-such-file.js')).status === 200, false);
    assert.equal((await xhr(page, 'app://tovu/window-icons/dark.png')).status, 200);
  });

  await t.test('the page can be driven like a user would', async () => {
    await page.evaluate(() => {
      const input = document.createElement('input');
      input.id = 'e2e-input';
      document.body.prepend(input);
    });
    await page.click('#e2e-input');
    await page.keyboard.type('long recording');
    assert.equal(await page.inputValue('#e2e-input'), 'long recording');
  });

  await t.test('a second start hands over to the first and ends', async () => {
    const second = await runToEnd(app.env);
    assert.equal(second.code, 0, second.out);
    assert.equal(app.child.exitCode, null);
    assert.equal(await page.evaluate(() => window.__TOVU__.builtin('window.is_visible')), true);
  });
});

test('with a data folder of its own, a second instance runs beside the first', async (t) => {
  const dirs = makeRoot();
  t.after(() => dirs.remove());
  const first = await launchApp(dirs, { WEBVIEW2_USER_DATA_FOLDER: join(dirs.root, 'data-1') });
  t.after(() => first.stop());
  const second = await launchApp(dirs, { WEBVIEW2_USER_DATA_FOLDER: join(dirs.root, 'data-2') });
  t.after(() => second.stop());
  for (const app of [first, second]) {
    assert.equal(app.child.exitCode, null);
    await until('the window to show', () => app.page.evaluate(() => window.__TOVU__.builtin('window.is_visible')));
  }
  assert.ok(existsSync(join(dirs.root, 'data-2', 'webview')));
});

test('ended by SIGTERM, the window ends as when closed and leaves no socket behind', async (t) => {
  const dirs = makeRoot();
  t.after(() => dirs.remove());
  const app = await launchApp(dirs);
  t.after(() => app.stop());
  const sockets = () => readdirSync(dirs.root).filter((name) => name.endsWith('.sock'));
  await until('the hand-over socket', () => sockets().length === 1);
  const ended = new Promise((r) => app.child.once('exit', (code, signal) => r({ code, signal })));
  app.child.kill('SIGTERM');
  const { code, signal } = await ended;
  assert.equal(signal, null, app.log());
  assert.equal(code, 0, app.log());
  assert.deepEqual(sockets(), []);
});

test('a rename waiting for a lock another process holds keeps neither a cancel nor SIGTERM waiting', async (t) => {
  const dirs = makeRoot();
  t.after(() => dirs.remove());
  // A project known by its clips file, whose saved clip lies in its folder "Trip".
  const hash = 'a'.repeat(32);
  const clip = join(dirs.out, 'Trip', 'Clips', 'a.mp4');
  mkdirSync(dirname(clip), { recursive: true });
  writeFileSync(clip, 'made');
  const clipsFile = join(dirs.work, 'clips', hash + '.json');
  mkdirSync(dirname(clipsFile), { recursive: true });
  const clips = JSON.stringify({ file_hash: hash, sources: ['/videos/trip.mp4'], clips: [{ start_s: 1, end_s: 2, saved: { path: clip, captions: null } }] });
  writeFileSync(clipsFile, clips);
  // Another process holds the clips file's lock for a minute.
  const holder = spawn('flock', [clipsFile + '.lock', 'sleep', '60'], { stdio: 'ignore' });
  t.after(() => holder.kill());
  // flock makes the lock file only once it runs.
  await until('the lock held', () => existsSync(clipsFile + '.lock') && readFileSync('/proc/locks', 'utf8').includes(':' + statSync(clipsFile + '.lock').ino + ' '));

  const app = await launchApp(dirs);
  t.after(() => app.stop());
  const within = (ms, promise) => Promise.race([promise, new Promise((r) => setTimeout(() => r('kept waiting'), ms))]);
  // The rename moves the folder, then waits for the clips file.
  // Its answer never comes: the window closes first.
  app.page.evaluate((h) => window.__TOVU__.invoke('rename_project', { fileHash: h, name: 'Beach' }), hash).catch(() => null);
  await until('the folder moved', () => existsSync(join(dirs.out, 'Beach')));
  assert.equal(await within(3000, app.page.evaluate(() => window.__TOVU__.invoke('cancel_run'))), false);

  const ended = new Promise((r) => app.child.once('exit', (code, signal) => r({ code, signal })));
  app.child.kill('SIGTERM');
  const end = await within(15000, ended);
  assert.deepEqual(end, { code: 0, signal: null }, app.log());
  // The rename gave up and put the folder back; the clips file is as it was.
  assert.ok(existsSync(clip));
  assert.ok(!existsSync(join(dirs.out, 'Beach')));
  assert.equal(readFileSync(clipsFile, 'utf8'), clips);
});

test('from a runtime folder of 100 characters, a second start still hands over and one window stays', async (t) => {
  const dirs = makeRoot();
  t.after(() => dirs.remove());
  const runtime = join(dirs.root, 'r'.repeat(Math.max(1, 100 - dirs.root.length - 1)));
  assert.ok(runtime.length >= 100);
  mkdirSync(runtime, { mode: 0o700 });
  chmodSync(runtime, 0o700);
  const app = await launchApp(dirs, { XDG_RUNTIME_DIR: runtime });
  t.after(() => app.stop());
  await until('the hand-over socket', () => readdirSync(runtime).some((name) => name.endsWith('.sock')));
  // A second window would run on; the start that hands over ends at once.
  const second = await runToEnd(app.env, [], 15000);
  assert.equal(second.code, 0, second.out);
  assert.equal(app.child.exitCode, null);
  assert.equal(await app.page.evaluate(() => window.__TOVU__.builtin('window.is_visible')), true);
});

// Keeps `count` silent connections to the window's hand-over socket, so that the places the
// window keeps for later starts stay taken. Every attempt settles (it connects, fails, or is
// given up after two seconds) and none is awaited. One the window let go after holding it is
// made again at once, to take its place back; one turned away or refused (its backlog full)
// is made again after a pause.
function holdPlaces(socket, count) {
  const HELD_MS = 1500;
  let holding = true;
  let turnedAway = 0;
  const sockets = new Map();
  const timers = new Set();
  const later = (ms, run) => {
    if (!holding) return;
    const timer = setTimeout(() => {
      timers.delete(timer);
      if (holding) run();
    }, ms);
    timers.add(timer);
  };
  const attempt = () => {
    const c = connect(socket);
    sockets.set(c, null);
    const giveUp = setTimeout(() => c.destroy(), 2000);
    c.on('connect', () => {
      clearTimeout(giveUp);
      sockets.set(c, Date.now());
    });
    c.on('error', () => undefined);
    c.on('close', () => {
      clearTimeout(giveUp);
      const since = sockets.get(c);
      sockets.delete(c);
      const held = since !== null && Date.now() - since >= HELD_MS;
      // Closed soon after it was let in: the window had no place left for it.
      if (since !== null && !held) turnedAway += 1;
      later(held ? 0 : 100, attempt);
    });
  };
  for (let i = 0; i < count; ++i) attempt();
  return {
    turnedAway: () => turnedAway,
    stop: () => {
      holding = false;
      for (const timer of timers) clearTimeout(timer);
      for (const c of sockets.keys()) c.destroy();
    },
  };
}

test('a start whose files the window lets go unheard says so and exits non-zero', async (t) => {
  const dirs = makeRoot();
  t.after(() => dirs.remove());
  const app = await launchApp(dirs);
  t.after(() => app.stop());
  const socket = join(dirs.root, await until('the hand-over socket', () => readdirSync(dirs.root).find((name) => name.endsWith('.sock'))));
  // Silent connections take every place the window keeps for later starts, with a few more
  // than it keeps (fewer than its backlog holds): once it turns one of those away, every
  // place is taken.
  const places = holdPlaces(socket, 20);
  t.after(() => places.stop());
  await until('the window to turn a silent start away', () => places.turnedAway() > 0, 30000);

  const second = await runToEnd(app.env, [join(dirs.work, 'media', 'lake swim.mp4')], 15000);
  assert.equal(second.code, 1, second.out);
  assert.match(second.out, /^Tovu is already open, but its window didn't take these files; open them from there\.$/m);
  assert.equal(app.child.exitCode, null);
});

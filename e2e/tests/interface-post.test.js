// Posting in the real window: two made clips are planned across the week, brought back to
// today and posted to YouTube Shorts and LinkedIn, played by stand-ins on 127.0.0.1 and
// connected through a keyring of the test's own; progress shows, then one closing notice.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { createServer } from 'node:http';
import { mkdirSync, readdirSync, readFileSync } from 'node:fs';
import { join } from 'node:path';
import { dropOnWindow, findClipsOnly, launchOnProjects, makeVideo, hasCommands } from '../lib/app.js';
import { keyringSession } from '../lib/keyring.js';

const NEEDED = ['clips', 'edit_clip', 'save_clips', 'social_connections', 'post_to_youtube', 'post_to_linkedin'];
const shots = process.env.TOVU_E2E_SHOTS || join(process.cwd(), 'screenshots');
const DAY_MS = 86_400_000;
const wait = (ms) => new Promise((r) => setTimeout(r, ms));

// A platform stand-in: `route` answers each request with its whole body read.
function platform(t, route) {
  const seen = [];
  const server = createServer((req, res) => {
    const chunks = [];
    req.on('data', (c) => chunks.push(c));
    req.on('end', async () => {
      const request = { method: req.method, url: req.url, headers: req.headers, body: Buffer.concat(chunks) };
      seen.push(request);
      const { status = 200, headers = {}, json } = (await route(request, origin)) ?? { status: 404, json: { message: 'Not here.' } };
      res.writeHead(status, { ...(json ? { 'content-type': 'application/json' } : {}), ...headers });
      res.end(json ? JSON.stringify(json) : '');
    });
  });
  let origin = '';
  t.after(() => server.close());
  return new Promise((resolve) =>
    server.listen(0, '127.0.0.1', () => {
      origin = `http://127.0.0.1:${server.address().port}`;
      resolve({ origin, seen });
    }),
  );
}

// YouTube: the resumable upload opens, then the one piece of a small clip finishes it; once
// `access.revoked`, the upload is refused as Google refuses a sign-in taken back. The same
// stand-in plays the maker's server naming the platforms that can be connected.
const youtube = (t, access = {}) => {
  let n = 0;
  return platform(t, async (r, origin) => {
    if (r.url === '/connect/open') return { json: { open: ['youtube', 'linkedin'] } };
    if (r.url.startsWith('/upload/youtube/v3/videos') && access.revoked) return { status: 401, json: { error: { code: 401, message: 'Invalid Credentials' } } };
    if (r.url.startsWith('/upload/youtube/v3/videos')) return { headers: { Location: `${origin}/up?upload_id=u${++n}` } };
    if (r.url.startsWith('/up?')) {
      await wait(1500); // long enough to see the upload under way
      return { status: 201, json: { id: `short${n}`, status: { privacyStatus: 'public' } } };
    }
  });
};

// LinkedIn: an upload plan of one part, the part, finishing, one look at the video, the post.
const linkedin = (t) => {
  let posts = 0;
  return platform(t, async (r, origin) => {
    if (r.url === '/rest/videos?action=initializeUpload') {
      const size = JSON.parse(r.body.toString()).initializeUploadRequest.fileSizeBytes;
      return { json: { value: { uploadInstructions: [{ uploadUrl: `${origin}/part/1`, firstByte: 0, lastByte: size - 1 }], uploadToken: 't', video: 'urn:li:video:V1' } } };
    }
    if (r.url === '/part/1') return { headers: { ETag: '"e1"' } };
    if (r.url === '/rest/videos?action=finalizeUpload') return { json: {} };
    if (r.url.startsWith('/rest/videos/')) return { json: { status: 'AVAILABLE' } };
    if (r.url === '/rest/posts') return { status: 201, headers: { 'x-restli-id': `urn:li:share:${++posts}` } };
    if (r.method === 'DELETE' && r.url.startsWith('/rest/posts/')) return { status: 204 };
  });
};

// Connects a platform the way a finished connect leaves it: its sign-in record in the keyring.
function connect(bus, platformKey, record) {
  execFileSync('secret-tool', ['store', '--label', `Tovu ${platformKey}`, 'xdg:schema', 'app.tovu.desktop.Credential', 'service', 'app.tovu.desktop', 'account', `${platformKey}-sign-in`], {
    input: JSON.stringify(record),
    env: { ...process.env, DBUS_SESSION_BUS_ADDRESS: bus },
  });
}

const madeClips = (out) => readdirSync(out, { recursive: true }).map(String).filter((p) => /\/Clips\/[^/]+\.mp4$/.test(p));

test('plan two made clips for the week, then post them to Shorts and LinkedIn with one notice', async (t) => {
  if (!(await hasCommands(t, NEEDED))) return;
  mkdirSync(shots, { recursive: true });
  const bus = await keyringSession(t);
  const expiresAt = Date.now() + 30 * DAY_MS;
  connect(bus, 'youtube', { accessToken: 'yt-token', expiresAt, memberId: 'UC1', name: 'Lake Channel' });
  connect(bus, 'linkedin', { accessToken: 'li-token', expiresAt, memberId: 'p-1', name: 'Ann Lee' });
  const access = {};
  const yt = await youtube(t, access);
  const li = await linkedin(t);
  const app = await launchOnProjects(t, {
    DBUS_SESSION_BUS_ADDRESS: bus,
    TOVU_STANDIN_DELAY_MS: '10',
    TOVU_YOUTUBE_UPLOAD_URL: yt.origin,
    TOVU_AI_SERVER_URL: yt.origin,
    TOVU_LINKEDIN_API_URL: li.origin,
  });
  const { page, dirs } = app;
  const video = join(dirs.root, 'lake day.mp4');
  makeVideo(video, 40);

  // Clips only; keep two and make them.
  await dropOnWindow(page, [video]);
  await findClipsOnly(page);
  await page.getByTestId('centre-tile').waitFor();
  await page.keyboard.press('k');
  await page.waitForFunction(() => /^1 kept/.test(document.querySelector('[data-testid="keep-heading"]')?.textContent ?? ''));
  await page.keyboard.press('k');
  await page.waitForFunction(() => /^2 kept/.test(document.querySelector('[data-testid="keep-heading"]')?.textContent ?? ''));
  await page.waitForFunction(() => !document.querySelector('[data-testid="make-button"]')?.disabled, null, { timeout: 60000 });
  await page.getByTestId('make-button').click();
  for (const until = Date.now() + 120000; madeClips(dirs.out).length < 2; ) {
    assert.ok(Date.now() < until, 'the kept clips were not made\n' + app.log());
    await wait(200);
  }
  // Making ends on Made, with a way on to Post.
  await page.waitForFunction(() => document.querySelectorAll('[data-tile^="clip:"]').length === 2, null, { timeout: 60000 });
  await page.screenshot({ path: join(shots, 'post-from-made.png') });

  // Post: both clips, ready, going nowhere connected but Shorts by default.
  await page.getByRole('button', { name: 'Post these' }).click();
  const screen = page.locator('[data-screen="publish"]');
  const header = page.getByTestId('post-row-header');
  await header.filter({ hasText: 'Clip 1 of 2' }).filter({ hasText: 'Ready' }).waitFor({ timeout: 30000 });
  const composer = page.getByTestId('post-composer');
  const tab = (name) => composer.getByRole('tab', { name: new RegExp(`^${name}`) });
  const where = async () => {
    await tab('Where').click();
    for (const [name, on] of [[/^TikTok/, false], [/^Reels/, false], [/^LinkedIn/, true]]) {
      const toggle = composer.getByRole('switch', { name });
      if ((await toggle.getAttribute('aria-checked')) !== String(on)) await toggle.click();
      await composer.getByRole('switch', { name, checked: on }).waitFor();
    }
    await composer.getByText('Posts from Tovu as Ann Lee').waitFor();
  };
  await where();
  // Each place is drawn with its platform's mark, Shorts with YouTube's and Reels with Instagram's.
  const marks = (within) => within.locator('[data-mark]').evaluateAll((list) => list.map((m) => m.getAttribute('data-mark')));
  assert.deepEqual(await marks(composer.getByRole('switch')), ['tiktok', 'youtube', 'instagram', 'facebook', 'linkedin', 'x']);
  await page.screenshot({ path: join(shots, 'post-where.png') });

  // Plan clip 1 for tomorrow at 9, and the other a day after it.
  await tab('When').click();
  await composer.getByRole('radio', { name: /^Plan a time/ }).click();
  await composer.getByTestId('calendar').waitFor();
  await tab('When').filter({ hasText: 'Tomorrow 9am' }).waitFor();
  await composer.getByRole('switch').check();
  await page.getByTestId('post-summary').filter({ hasText: 'Planned' }).waitFor();
  await page.waitForFunction(() => document.querySelectorAll('[data-day="1"] [data-pill], [data-day="2"] [data-pill]').length === 2, null, { timeout: 10000 });
  assert.equal(await page.getByTestId('post-note').innerText(), 'All planned for later');
  await page.screenshot({ path: join(shots, 'post-planned.png') });

  // The second clip goes to the same two places.
  await page.getByTestId('post-heading').click();
  await page.keyboard.press('ArrowRight');
  await header.filter({ hasText: 'Clip 2 of 2' }).waitFor();
  await where();

  // Both come back to today: one dragged onto Today on the strip, one set to post now.
  const pill = page.locator('[data-day="2"] [data-pill]');
  const from = await pill.boundingBox();
  const today = await page.locator('[data-day="0"]').boundingBox();
  await page.mouse.move(from.x + from.width / 2, from.y + from.height / 2);
  await page.mouse.down();
  await page.mouse.move(from.x + from.width / 2 - 20, from.y + 10, { steps: 4 });
  await page.mouse.move(today.x + today.width / 2, today.y + today.height / 2, { steps: 8 });
  await page.getByText('Today', { exact: true }).last().waitFor();
  await page.screenshot({ path: join(shots, 'post-dragging.png') });
  await page.mouse.up();
  await page.waitForFunction(() => document.querySelectorAll('[data-day="0"] [data-pill]').length === 1, null, { timeout: 10000 });
  await page.getByTestId('post-heading').click();
  await page.keyboard.press('ArrowLeft');
  await header.filter({ hasText: 'Clip 1 of 2' }).waitFor();
  await tab('When').click();
  await composer.getByRole('radio', { name: /^Post now/ }).click();
  await page.waitForFunction(() => document.querySelectorAll('[data-day="0"] [data-pill]').length === 2, null, { timeout: 10000 });

  // Post both: progress on the row and in the top bar, one post at a time.
  const post = composer.getByRole('button', { name: 'Post 2 clips' });
  await post.waitFor({ timeout: 10000 });
  assert.equal(await page.getByTestId('post-note').innerText(), 'All 2 go now');
  await post.click();
  await page.locator('[data-indicator="posting"]').waitFor({ timeout: 10000 });
  await tab('Where').click();
  await composer.getByText(/^(Posting… \d+%|Waiting…)$/).first().waitFor({ timeout: 10000 });
  await page.screenshot({ path: join(shots, 'post-progress.png') });

  // The one notice at the end.
  const notice = page.locator('[data-indicator="posted"]');
  await notice.waitFor({ timeout: 60000 });
  assert.equal(await notice.getAttribute('aria-label'), 'Posted to Shorts and LinkedIn Open Post.');
  assert.equal(await notice.count(), 1);
  assert.equal(await page.getByTestId('posting-live').innerText(), 'Posted to Shorts and LinkedIn');
  await page.getByTestId('post-summary').filter({ hasText: 'Posted' }).waitFor();
  await composer.getByText(/^✓ Posted just now/).first().waitFor();
  await page.screenshot({ path: join(shots, 'post-done.png'), fullPage: true });

  assert.equal(yt.seen.filter((r) => r.url.startsWith('/upload/youtube/v3/videos')).length, 2);
  assert.equal(li.seen.filter((r) => r.url === '/rest/posts').length, 2);
  for (const r of [...yt.seen, ...li.seen].filter((r) => r.headers.authorization)) assert.match(r.headers.authorization, /^Bearer (yt|li)-token$/);
  // Both posts are noted in the clips file, so neither goes out twice.
  const clipsDir = join(dirs.work, 'clips');
  const clips = readdirSync(clipsDir)
    .filter((f) => f.endsWith('.json'))
    .flatMap((f) => JSON.parse(readFileSync(join(clipsDir, f), 'utf8')).clips ?? [])
    .filter((c) => c.kept);
  assert.equal(clips.length, 2);
  for (const c of clips) assert.deepEqual(Object.keys(c.post.posted).sort(), ['linkedin', 'shorts']);
  assert.equal(await composer.getByRole('button', { name: 'Post 0 clips' }).isDisabled(), true);
  assert.equal(await page.getByTestId('post-note').innerText(), 'All posted');

  // Taking a live post down asks first; keeping it sends nothing.
  const line = composer.locator('[data-target="linkedin"]');
  await line.getByRole('button', { name: 'Delete this post' }).click();
  const ask = line.getByRole('alertdialog', { name: 'Delete this post?' });
  await ask.getByText('Delete it from LinkedIn? It can\'t be brought back.').waitFor();
  await page.screenshot({ path: join(shots, 'post-delete-ask.png') });
  await ask.getByRole('button', { name: 'Keep it' }).click();
  assert.equal(li.seen.filter((r) => r.method === 'DELETE').length, 0);
  await line.getByRole('button', { name: 'Delete this post' }).click();
  await line.getByRole('button', { name: 'Delete', exact: true }).click();
  await line.getByText('Deleted from LinkedIn.').waitFor();
  assert.deepEqual(li.seen.filter((r) => r.method === 'DELETE').map((r) => r.url), ['/rest/posts/urn%3Ali%3Ashare%3A1']);
  await page.getByTestId('post-row-header').filter({ hasText: 'Posted to 1 of 2' }).waitFor();
  await screen.waitFor();

  // YouTube takes Tovu's access back: posting again is refused with the page where connecting
  // is, and Shorts then shows as not connected, with no try that must fail and a way to connect.
  access.revoked = true;
  const shorts = composer.locator('[data-target="shorts"]');
  await shorts.getByRole('button', { name: 'Post again' }).click();
  await shorts.getByText('YouTube signed Tovu out. Connect it again in Settings → Posting.').waitFor({ timeout: 30000 });
  await composer.getByRole('switch', { name: /^Shorts/ }).getByText('Not connected: opens its upload page').waitFor({ timeout: 10000 });
  await shorts.getByRole('button', { name: 'Connect in Settings' }).waitFor();
  assert.equal(await shorts.getByRole('button', { name: 'Try again' }).count(), 0);
  await page.screenshot({ path: join(shots, 'post-signed-out.png') });
  await shorts.getByRole('button', { name: 'Connect in Settings' }).click();
  await page.getByRole('dialog', { name: 'Settings' }).getByText('By connecting, you agree to').waitFor({ timeout: 10000 });
  await page.screenshot({ path: join(shots, 'post-signed-out-settings.png') });
});

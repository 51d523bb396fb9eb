// The settings sheet in the real window: switching to the dark look turns the page and the
// window dark, and connecting TikTok goes through the browser (a stand-in xdg-open that
// follows the sign-in's redirects) and a stand-in server, then shows the connection.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { createHash } from 'node:crypto';
import { createServer } from 'node:http';
import { chmodSync, mkdirSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { launchOnProjects } from '../lib/app.js';
import { keyringSession } from '../lib/keyring.js';

const shots = process.env.TOVU_E2E_SHOTS || join(process.cwd(), 'screenshots');
const RELEASE = 'e'.repeat(64);

// The maker's server and web site in one: the platforms that can be connected, the connect
// page (which sends the browser back to the app's listener) and the finish the app polls.
function standInServer(t) {
  const checks = new Map();
  const server = createServer((req, res) => {
    let body = '';
    req.on('data', (chunk) => (body += chunk));
    req.on('end', () => {
      const url = new URL(req.url, 'http://127.0.0.1');
      const reply = (status, value) => {
        res.writeHead(status, { 'content-type': 'application/json' });
        res.end(JSON.stringify(value));
      };
      if (url.pathname === '/connect/open') return reply(200, { open: ['tiktok', 'youtube', 'linkedin'] });
      if (url.pathname === '/connect/tiktok') {
        const state = url.searchParams.get('state');
        checks.set(state, url.searchParams.get('check'));
        const back = `http://127.0.0.1:${url.searchParams.get('port')}/tovu-connect?state=${state}&release=${RELEASE}`;
        res.writeHead(302, { location: back });
        return res.end();
      }
      if (url.pathname === '/connect/tiktok/done') {
        res.writeHead(200, { 'content-type': 'text/html' });
        return res.end('<p>Connected. You can close this page.</p>');
      }
      if (url.pathname.startsWith('/app/') && url.pathname.endsWith('/connect/tiktok/finish')) {
        const { state, secret, release } = JSON.parse(body);
        if (release === null) return reply(202, {});
        const check = createHash('sha256').update(secret).digest('hex');
        if (release !== RELEASE || checks.get(state) !== check) return reply(400, { error: 'The check failed.' });
        const far = Date.now() + 20 * 365 * 86400000;
        return reply(200, { name: 'Ann Lee', accessToken: 'at-1', memberId: 'm-1', expiresAt: far });
      }
      reply(404, { error: 'Not here.' });
    });
  });
  t.after(() => server.close());
  return new Promise((resolve) => server.listen(0, '127.0.0.1', () => resolve(`http://127.0.0.1:${server.address().port}`)));
}

// A browser that fetches the page it is given and follows its redirects.
function standInBrowser(t) {
  const dir = mkdtempSync(join(tmpdir(), 'tovu-browser-'));
  t.after(() => rmSync(dir, { recursive: true, force: true }));
  const script = join(dir, 'xdg-open');
  writeFileSync(script, `#!${process.execPath}\nfetch(process.argv[2]).then((r) => r.text()).catch(() => process.exit(1));\n`);
  chmodSync(script, 0o755);
  return dir;
}

test('settings: the dark look, and connecting TikTok through the browser', async (t) => {
  mkdirSync(shots, { recursive: true });
  const bus = await keyringSession(t);
  const site = await standInServer(t);
  const bin = standInBrowser(t);
  const { page } = await launchOnProjects(t, {
    PATH: `${bin}:${process.env.PATH}`,
    TOVU_AI_SERVER_URL: site,
    TOVU_WEB_SITE_URL: site,
    DBUS_SESSION_BUS_ADDRESS: bus,
  });

  await page.getByRole('button', { name: 'Settings', exact: true }).click();
  const sheet = page.getByRole('dialog', { name: 'Settings' });
  await sheet.getByRole('region', { name: 'Updates' }).waitFor();
  await sheet.getByRole('button', { name: 'Dark', exact: true }).click();
  await page.waitForFunction(() => document.documentElement.dataset.theme === 'dark');
  assert.equal(await page.evaluate(() => getComputedStyle(document.documentElement).backgroundColor), 'rgb(21, 17, 30)');
  assert.equal(await page.evaluate(() => window.__TOVU__.builtin('window.theme')), 'dark');
  assert.equal(await page.evaluate(() => localStorage.getItem('tovu-theme')), 'dark');
  await sheet.locator('button[title="General · Dark"]').waitFor();
  await page.screenshot({ path: join(shots, 'settings-dark.png') });

  await sheet.locator('button[title^="Posting · "]').click();
  const tiktok = sheet.locator('div.py-2', { hasText: 'Sends clips to your TikTok drafts' }).first();
  await tiktok.getByRole('button', { name: 'Connect', exact: true }).click();
  await sheet.getByText('● Connected as Ann Lee').waitFor({ timeout: 20000 });
  await sheet.getByRole('button', { name: 'Disconnect' }).waitFor();
  await sheet.locator('button[title="Posting · 1 linked"]').waitFor();
  await page.screenshot({ path: join(shots, 'settings-connected.png') });
  assert.deepEqual(await sheet.locator('[data-mark]').evaluateAll((list) => list.map((m) => m.getAttribute('data-mark'))), ['tiktok', 'youtube', 'instagram', 'facebook', 'linkedin', 'x']);

  // Without a key or pass, turning AI on leads to the sign-in and saves nothing.
  await sheet.locator('button[title^="AI and stock footage · "]').click();
  await sheet.getByText('Open Pixabay\'s key page').waitFor();
  await page.screenshot({ path: join(shots, 'settings-ai.png') });
  await sheet.getByRole('switch', { name: 'Use AI' }).click();
  await sheet.getByText("You don't need an account to use Tovu.", { exact: false }).waitFor();
  assert.equal(await sheet.locator('button[aria-current="page"]').getAttribute('title'), 'Account · Not signed in');

  await sheet.getByRole('button', { name: 'Close' }).click();
  await sheet.waitFor({ state: 'detached' });
});

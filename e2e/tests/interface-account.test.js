// Signing in with an e-mailed code in the real window, against a stand-in AI server and a
// keyring of the test's own: a wrong code is refused, the right one signs in, and the top
// bar's account menu then names the account.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { createServer } from 'node:http';
import { mkdirSync } from 'node:fs';
import { join } from 'node:path';
import { launchOnProjects, until } from '../lib/app.js';
import { keyringSession } from '../lib/keyring.js';

const shots = process.env.TOVU_E2E_SHOTS || join(process.cwd(), 'screenshots');
const PASS = 'tovu_ap_' + 'a1'.repeat(16);

function standInAiServer(t) {
  const seen = [];
  const server = createServer((req, res) => {
    let body = '';
    req.on('data', (chunk) => (body += chunk));
    req.on('end', () => {
      seen.push({ method: req.method, url: req.url, body });
      const reply = (status, value) => {
        res.writeHead(status, { 'content-type': 'application/json' });
        res.end(JSON.stringify(value));
      };
      if (req.url === '/billing/signin') return reply(200, {});
      if (req.url === '/billing/finish') return reply(202, {});
      if (req.url === '/billing/signin/code') {
        const { code } = JSON.parse(body);
        return code === '246810' ? reply(200, { pass: PASS }) : reply(400, { error: "That code isn't right. Try again." });
      }
      if (req.url === '/v1/tovu/pass' && req.headers['x-api-key'] === PASS) {
        return reply(200, {
          name: 'ann@example.com', status: 'active', plan: 'monthly', month: '2026-12',
          allowanceUsd: 20, usedUsd: 12.34, topupUsd: 5, topupUsedUsd: 0, history: [{ month: '2026-11', usedUsd: 20 }],
        });
      }
      reply(404, { error: 'Not here.' });
    });
  });
  t.after(() => server.close());
  return new Promise((resolve) => server.listen(0, '127.0.0.1', () => resolve({ url: `http://127.0.0.1:${server.address().port}`, seen })));
}

test('sign in with an e-mailed code: a wrong code is refused, the right one signs in', async (t) => {
  mkdirSync(shots, { recursive: true });
  const bus = await keyringSession(t);
  const ai = await standInAiServer(t);
  const { page } = await launchOnProjects(t, { TOVU_AI_SERVER_URL: ai.url, TOVU_WEB_SITE_URL: ai.url, DBUS_SESSION_BUS_ADDRESS: bus });

  await page.getByRole('button', { name: 'Account: not signed in' }).click();
  const menu = page.getByRole('dialog', { name: 'Account' });
  await menu.getByText('Everything in Tovu works without an account.').waitFor();
  await page.screenshot({ path: join(shots, 'account-signed-out.png') });
  await menu.getByRole('button', { name: 'Sign in' }).click();

  // The menu's Sign in opens the settings sheet at the account page.
  const sheet = page.getByRole('dialog', { name: 'Settings' });
  const send = sheet.getByRole('button', { name: 'Email me a sign-in code' });
  await sheet.getByLabel('Email address').waitFor();
  await page.screenshot({ path: join(shots, 'account-sign-in-sheet.png') });
  await sheet.getByLabel('Email address').fill('ann@example');
  assert.equal(await send.isDisabled(), true);
  await sheet.getByLabel('Email address').fill('ann@example.com');
  await send.click();
  await sheet.getByText('We sent a code to ann@example.com. It can take a minute.').waitFor();
  const asked = await until(() => ai.seen.find((r) => r.url === '/billing/signin'));
  assert.match(asked.body, /email=ann%40example\.com/);

  const code = sheet.getByLabel('The six-digit code');
  await code.fill('135 791');
  await sheet.getByRole('alert').filter({ hasText: "That code isn't right. Try again." }).waitFor();
  assert.equal(await code.inputValue(), '');
  await page.screenshot({ path: join(shots, 'account-code-refused.png') });
  await code.focus();
  await page.keyboard.type('246810');

  await page.getByRole('button', { name: 'Account: ann@example.com' }).waitFor({ timeout: 10000 });
  await sheet.getByText('Plan, this month').waitFor();
  assert.match(await sheet.innerText(), /766 of 2,000/);
  await page.screenshot({ path: join(shots, 'account-signed-in.png') });

  await page.getByRole('button', { name: 'Account: ann@example.com' }).click();
  await menu.getByText('1,266 left').waitFor();
  await page.screenshot({ path: join(shots, 'account-menu.png') });
  await page.keyboard.press('Escape');
  await menu.waitFor({ state: 'detached' });
  await page.getByRole('button', { name: 'Tovu AI: 1,266 credits left' }).click();
  const month = page.getByRole('dialog', { name: 'Tovu AI credits' });
  await month.getByText('766 of 2,000').waitFor();
  await page.screenshot({ path: join(shots, 'account-credits.png') });
  await page.keyboard.press('Escape');
  await month.waitFor({ state: 'detached' });

  await page.getByRole('button', { name: 'Account: ann@example.com' }).click();
  await menu.getByRole('menuitem', { name: 'Sign out' }).click();
  await page.getByRole('button', { name: 'Account: not signed in' }).waitFor();

  // The sheet's brand page holds the brand-kit editor.
  await sheet.locator('button[title^="Brand kit · "]').click();
  await sheet.getByRole('button', { name: '+ New kit' }).waitFor();
  await page.screenshot({ path: join(shots, 'settings-brand.png') });
});

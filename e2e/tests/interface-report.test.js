// The problem report in the real window: opened from the account menu, filled in, refused
// once by the AI server and then sent, with the build's details and no paths.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { createServer } from 'node:http';
import { mkdirSync } from 'node:fs';
import { join } from 'node:path';
import { launchOnProjects } from '../lib/app.js';

const shots = process.env.TOVU_E2E_SHOTS || join(process.cwd(), 'screenshots');

test('report a problem: a failed send says so, a second one is sent with the last errors scrubbed', async (t) => {
  mkdirSync(shots, { recursive: true });
  const received = [];
  const server = createServer((req, res) => {
    let body = '';
    req.on('data', (chunk) => (body += chunk));
    req.on('end', () => {
      received.push({ url: req.url, body: JSON.parse(body) });
      const refuse = received.length === 1;
      res.writeHead(refuse ? 503 : 200, { 'content-type': 'application/json' });
      res.end(refuse ? JSON.stringify({ error: 'The report desk is closed.' }) : '{}');
    });
  });
  await new Promise((res) => server.listen(0, '127.0.0.1', res));
  t.after(() => server.close());
  const { page } = await launchOnProjects(t, { TOVU_AI_SERVER_URL: `http://127.0.0.1:${server.address().port}` });

  // A failure the interface ran into, naming a file in a folder.
  await page.evaluate(() => {
    Promise.reject(new Error('could not open /srv/Ann Lee/wedding day.mp4'));
  });
  await page.waitForTimeout(200);
  await page.getByTestId('account-menu').click();
  await page.getByRole('menuitem', { name: 'Report a problem' }).click();
  const sheet = page.getByRole('dialog', { name: 'Report a problem' });
  await sheet.waitFor();
  assert.match(await sheet.innerText(), /To Tovu · from Projects/i);
  const send = sheet.getByRole('button', { name: 'Send' });
  await sheet.getByPlaceholder('What you did, what you expected, and what happened instead.').fill('It froze');
  await sheet.getByRole('button', { name: 'See it' }).click();
  await sheet.getByText(/^Tovu \d/).waitFor();
  await page.screenshot({ path: join(shots, 'report-writing.png') });
  await send.click();
  await sheet.getByRole('alert').waitFor();
  assert.match(await sheet.getByRole('alert').innerText(), /You can also write to hello@tovu\.app\.$/);
  await send.click();
  await sheet.getByText('Sent. Thank you.').waitFor();
  await page.screenshot({ path: join(shots, 'report-sent.png') });

  const report = received[1].body;
  assert.equal(received[1].url, '/v1/tovu/report');
  assert.equal(report.kind, 'problem');
  assert.equal(report.message, 'It froze');
  assert.equal(report.where, 'Projects');
  assert.ok(report.errors.length >= 1, JSON.stringify(report.errors));
  assert.ok(!JSON.stringify(report.errors).match(/Ann Lee|wedding/), JSON.stringify(report.errors));
  await sheet.getByRole('button', { name: 'Done' }).click();
  await sheet.waitFor({ state: 'detached' });
});

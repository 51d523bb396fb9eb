// Only our own page gets the bridge: the window and its frames never leave app://tovu/, and a
// loopback page that tries to reach it is never loaded. (window.open is not tried here: a
// refused popup stalls the debugging connection these tests drive the page through.)
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { createServer } from 'node:http';
import { launchOnProjects } from '../lib/app.js';

test('the window refuses other pages and frames of them, and keeps its bridge', async (t) => {
  const requests = [];
  const server = createServer((req, res) => {
    requests.push(req.url);
    res.writeHead(200, { 'content-type': 'text/html' });
    res.end('<script>window.__TOVU__ && window.__TOVU__.invoke("settings")</script>');
  });
  await new Promise((r) => server.listen(0, '127.0.0.1', r));
  t.after(() => server.close());
  const outside = `http://127.0.0.1:${server.address().port}/`;

  const { page } = await launchOnProjects(t);
  const own = page.url();
  await page.evaluate((url) => {
    const frame = document.createElement('iframe');
    frame.src = url;
    document.body.appendChild(frame);
    location.href = url;
  }, outside);
  // Long enough for a navigation that was let through to reach the server.
  await new Promise((r) => setTimeout(r, 1500));

  assert.deepEqual(requests, []);
  assert.equal(page.url(), own);
  assert.equal(await page.evaluate(() => typeof window.__TOVU__.invoke), 'function');
  const settings = await page.evaluate(() => window.__TOVU__.invoke('settings'));
  assert.equal(typeof settings, 'object');

  // A granted local file is a media file, never a page of our origin.
  const refused = await page.evaluate(() => {
    location.href = window.__TOVU__.assetUrl('/etc/hostname');
    return location.href;
  });
  await new Promise((r) => setTimeout(r, 500));
  assert.equal(page.url(), own, `navigated to ${refused}`);
});

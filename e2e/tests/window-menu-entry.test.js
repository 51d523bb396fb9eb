// On X11 the desktop knows a window by its class: the menu entry names the class of the window
// and of its open dialog, so that both are shown as the entry's program, as on Wayland their
// app id does.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync, readdirSync } from 'node:fs';
import { join, dirname } from 'node:path';
import { fileURLToPath } from 'node:url';
import { launchApp, makeRoot } from '../lib/app.js';
import { displayForTest } from '../lib/display.js';
import { askDialog } from '../lib/stuck-drives.js';

const packaging = join(dirname(fileURLToPath(import.meta.url)), '..', '..', 'packaging');

test('on X11, the window and its open dialog have the class the menu entry names', { timeout: 120000 }, async (t) => {
  const display = await displayForTest(t);
  if (!display) return;
  const entry = readFileSync(join(packaging, readdirSync(packaging).find((name) => name.endsWith('.desktop.in'))), 'utf8');
  const named = /^StartupWMClass=(.+)$/m.exec(entry)?.[1];
  assert.ok(named, 'the menu entry names no window class');
  const dirs = makeRoot();
  t.after(() => dirs.remove());
  const app = await launchApp(dirs, display.env);
  const title = await app.page.evaluate(() => window.__TOVU__.builtin('window.title'));
  const window = await display.shown(title, 30000);
  assert.ok(window, 'the window never showed');
  assert.equal(display.windowClass(window), named);
  assert.equal(await askDialog(app.page, 'Open'), 'asked');
  const dialog = await display.shown('Open');
  assert.ok(dialog, 'the dialog never came up');
  assert.equal(display.windowClass(dialog), named);
});

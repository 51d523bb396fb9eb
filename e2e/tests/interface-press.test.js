// Press feedback in the real window: a held button really shrinks, and comes back.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { launchOnProjects } from '../lib/app.js';

test('a held button shrinks in the window and springs back when let go', async (t) => {
  const { page } = await launchOnProjects(t);
  const button = page.locator('button[data-place="projects"]');
  const at = await button.boundingBox();
  const size = () => button.evaluate((el) => {
    const r = el.getBoundingClientRect();
    return { width: r.width, height: r.height, transform: getComputedStyle(el).transform };
  });
  const before = await size();
  assert.equal(before.transform, 'none');

  await page.mouse.move(at.x + at.width / 2, at.y + at.height / 2);
  await page.mouse.down();
  // Held, it settles at max(0.96, 1 - 8 / its larger side).
  const scale = Math.max(0.96, 1 - 8 / Math.max(before.width, before.height));
  await page.waitForFunction(
    ([el, want]) => Math.abs(el.getBoundingClientRect().width - want) < 0.5,
    [await button.elementHandle(), before.width * scale],
    { timeout: 3000 },
  );
  const held = await size();
  assert.match(held.transform, /^matrix\(/);
  assert.ok(held.height < before.height, `height ${held.height} not below ${before.height}`);

  await page.mouse.up();
  await page.waitForFunction((el) => getComputedStyle(el).transform === 'none', await button.elementHandle(), { timeout: 3000 });
  const after = await size();
  assert.equal(after.width, before.width);
});

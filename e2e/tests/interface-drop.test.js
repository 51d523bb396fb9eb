// A video dropped on the window away from the projects home is taken as one opened with Tovu
// is: the user is taken to it, whatever screen was shown.
import { test } from 'node:test';
import { join } from 'node:path';
import { dropOnWindow, launchOnProjects, makeVideo } from '../lib/app.js';

test('a video dropped on the library screen opens to be set up', async (t) => {
  const { page, dirs } = await launchOnProjects(t);
  await page.getByRole('button', { name: 'Library', exact: true }).click();
  await page.locator('[data-screen="library"]').waitFor({ timeout: 15000 });
  const video = join(dirs.root, 'dropped.mp4');
  makeVideo(video, 6);
  await dropOnWindow(page, [video]);
  await page.locator('[data-screen="setup"]').waitFor({ timeout: 30000 });
});

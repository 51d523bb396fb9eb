// @vitest-environment jsdom
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { renderToStaticMarkup } from 'react-dom/server';
import { describe, expect, it } from 'vitest';
import { HealthGate } from './screens/HealthGate/HealthGate';

// index.html carries the start-up check's first look so that the window can show it before
// the app's scripts have run; the app then renders the same screen in its place.
describe('the first screen in index.html', () => {
  it('is what the start-up check first renders', () => {
    const html = readFileSync(join(__dirname, 'index.html'), 'utf8');
    const root = html.match(/<div id="root">([\s\S]*?)<\/div>\s*<\/body>/);
    expect(root).not.toBeNull();
    const rendered = renderToStaticMarkup(<HealthGate health={null} onDone={() => {}} onRecheck={async () => {}} />);
    expect(root![1].trim()).toBe(rendered);
  });
});

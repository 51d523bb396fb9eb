import { readFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import postcss from 'postcss';
import tailwindcss from 'tailwindcss';
import { describe, expect, it } from 'vitest';
import config from './tailwind.config.js';
import { SWATCHES, type Theme } from './core/theme';

const here = dirname(fileURLToPath(import.meta.url));
const firstCss = readFileSync(join(here, 'first.css'), 'utf8');
const NAMES = ['ground', 'line', 'ink', 'accent', 'fern'] as const;

/** The channels each theme's block of first.css gives its colours. */
function channels(theme: Theme): string[] {
  const selector = theme === 'light' ? ':root {' : `:root[data-theme='${theme}'] {`;
  const block = firstCss.slice(firstCss.indexOf(selector), firstCss.indexOf('}', firstCss.indexOf(selector)));
  return NAMES.map((name) => block.match(new RegExp(`--${name}-rgb: ([0-9 ]+);`))?.[1] ?? 'none');
}

const hexChannels = (hex: string) => [1, 3, 5].map((i) => parseInt(hex.slice(i, i + 2), 16)).join(' ');

async function utilities(classes: string[]): Promise<string> {
  const tw = tailwindcss({ ...config, content: [{ raw: classes.join(' '), extension: 'html' }] });
  return (await postcss([tw]).process('@tailwind utilities;', { from: undefined })).css;
}

describe('theme colours', () => {
  it.each(Object.keys(SWATCHES) as Theme[])('the %s theme of the page is the one its swatches show', (theme) => {
    expect(channels(theme)).toEqual(SWATCHES[theme].map(hexChannels));
  });

  it('lays a theme colour over at an opacity, as a badge on a picture needs', async () => {
    const css = await utilities(['bg-ink/70', 'bg-ground/90', 'bg-line/50', 'text-ink/60', 'bg-accent']);
    expect(css).toContain('.bg-ink\\/70 {\n    background-color: rgb(var(--ink-rgb) / 0.7)');
    expect(css).toContain('.bg-ground\\/90 {\n    background-color: rgb(var(--ground-rgb) / 0.9)');
    expect(css).toContain('.bg-line\\/50 {');
    expect(css).toContain('.text-ink\\/60 {\n    color: rgb(var(--ink-rgb) / 0.6)');
    expect(css).toContain('background-color: rgb(var(--accent-rgb) / var(--tw-bg-opacity, 1))');
  });
});

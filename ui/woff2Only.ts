// Chromium always takes the .woff2 form of a font and never loads the .woff beside it, so
// the build leaves the .woff sources out of every @font-face (and with them their files).
import type { Plugin as PostcssPlugin } from 'postcss';
import type { Plugin } from 'vite';

// The comma-separated entries of a `src` value; commas inside parentheses or quotes stay.
export function sourceEntries(value: string): string[] {
  const entries: string[] = [];
  let depth = 0;
  let quote: string | null = null;
  let start = 0;
  for (let i = 0; i < value.length; i++) {
    const c = value[i];
    if (quote) {
      if (c === '\\') i++;
      else if (c === quote) quote = null;
    } else if (c === '"' || c === "'") quote = c;
    else if (c === '(') depth++;
    else if (c === ')') depth = Math.max(0, depth - 1);
    else if (c === ',' && depth === 0) {
      entries.push(value.slice(start, i).trim());
      start = i + 1;
    }
  }
  entries.push(value.slice(start).trim());
  return entries.filter((e) => e !== '');
}

const isWoff = (entry: string) => /format\(\s*(['"]?)woff\1\s*\)/i.test(entry);

// The src value without its plain-woff entries; unchanged when nothing else would be left.
export function withoutWoff(value: string): string {
  const entries = sourceEntries(value);
  const kept = entries.filter((e) => !isWoff(e));
  return kept.length === 0 || kept.length === entries.length ? value : kept.join(', ');
}

export function woff2Only(): PostcssPlugin {
  return {
    postcssPlugin: 'woff2-only',
    AtRule: {
      'font-face': (rule) => {
        rule.walkDecls('src', (decl) => {
          decl.value = withoutWoff(decl.value);
        });
      },
    },
  };
}

// A Vite plugin: drops the font files that no emitted file names any more.
export function dropUnloadedFonts(): Plugin {
  return {
    name: 'drop-unloaded-fonts',
    apply: 'build',
    generateBundle(_options, bundle) {
      const files = Object.values(bundle);
      const texts = files.map((f) => (f.type === 'chunk' ? f.code : String(f.source)));
      for (const file of files) {
        if (file.type !== 'asset' || !/\.(woff2?|ttf|otf)$/.test(file.fileName)) continue;
        const name = file.fileName.slice(file.fileName.lastIndexOf('/') + 1);
        if (!texts.some((text) => text.includes(name))) delete bundle[file.fileName];
      }
    },
  };
}

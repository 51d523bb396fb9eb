import { describe, expect, it } from 'vitest';
import { fontPreloadTags } from './fontPreload';

const emitted = [
  'assets/index-abc.js',
  'assets/anton-latin-400-normal-X1.woff',
  'assets/anton-latin-400-normal-X2.woff2',
  'assets/anton-latin-ext-400-normal-X3.woff2',
  'assets/ibm-plex-mono-latin-400-normal-Y1.woff2',
];

describe('fontPreloadTags', () => {
  it('preloads the matching .woff2 of each pattern, from the site root', () => {
    const tags = fontPreloadTags(emitted, [/^anton-latin-400-normal-/, /^ibm-plex-mono-latin-400-normal-/]);
    expect(tags.map((t) => t.attrs)).toEqual([
      { rel: 'preload', href: '/assets/anton-latin-400-normal-X2.woff2', as: 'font', type: 'font/woff2', crossorigin: '' },
      { rel: 'preload', href: '/assets/ibm-plex-mono-latin-400-normal-Y1.woff2', as: 'font', type: 'font/woff2', crossorigin: '' },
    ]);
  });

  it('fails the build when a font is no longer emitted', () => {
    expect(() => fontPreloadTags(emitted, [/^archivo-latin-/])).toThrow(/No emitted font matches/);
  });
});

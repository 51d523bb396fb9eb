import { describe, expect, it } from 'vitest';
import postcss from 'postcss';
import { fontPreloads, withoutWoff, woff2Only } from './woff2Only';

describe('woff2Only', () => {
  it.each([
    [
      "url(./a.woff2) format('woff2'), url(./a.woff) format('woff')",
      "url(./a.woff2) format('woff2')",
    ],
    ['url("a,b.woff2") format("woff2"),url(a.woff) format("woff")', 'url("a,b.woff2") format("woff2")'],
    // Only a woff: kept, or the face would have no source at all.
    ["url(./a.woff) format('woff')", "url(./a.woff) format('woff')"],
    ["local('A'), url(./a.woff2) format('woff2')", "local('A'), url(./a.woff2) format('woff2')"],
  ])('%s', (value, expected) => {
    expect(withoutWoff(value)).toBe(expected);
  });

  it('changes src only inside @font-face', async () => {
    const css =
      "@font-face { font-family: A; src: url(a.woff2) format('woff2'), url(a.woff) format('woff'); }\n" +
      ".x { src: url(a.woff2) format('woff2'), url(a.woff) format('woff'); }";
    const out = (await postcss([woff2Only()]).process(css, { from: undefined })).css;
    expect(out).toContain("@font-face { font-family: A; src: url(a.woff2) format('woff2'); }");
    expect(out).toContain(".x { src: url(a.woff2) format('woff2'), url(a.woff) format('woff'); }");
  });
});

describe('fontPreloads', () => {
  const files = [
    'assets/anton-latin-400-normal-Byf51wtH.woff2',
    'assets/anton-latin-ext-400-normal-SyiqE2Jt.woff2',
    'assets/ibm-plex-mono-latin-400-normal-DMJ8VG8y.woff2',
    'assets/ibm-plex-mono-latin-500-normal-DSY6xOcd.woff2',
    'assets/index-fnx4Kq2I.js',
  ];

  it('links exactly the named faces, not their other subsets or weights', () => {
    const links = fontPreloads(files, ['anton-latin-400-normal', 'ibm-plex-mono-latin-400-normal']);
    expect(links.map((l) => l.attrs.href)).toEqual([
      '/assets/anton-latin-400-normal-Byf51wtH.woff2',
      '/assets/ibm-plex-mono-latin-400-normal-DMJ8VG8y.woff2',
    ]);
    // Fonts are fetched in CORS mode; a preload without it would be fetched twice.
    expect(links[0].attrs).toMatchObject({ rel: 'preload', as: 'font', crossorigin: true });
  });

  it('refuses a face with no emitted file', () => {
    expect(() => fontPreloads(files, ['archivo-latin-wght-normal'])).toThrow('archivo-latin-wght-normal');
  });
});

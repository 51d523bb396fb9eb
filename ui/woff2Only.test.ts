import { describe, expect, it } from 'vitest';
import postcss from 'postcss';
import { withoutWoff, woff2Only } from './woff2Only';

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

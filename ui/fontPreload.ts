// The first screen's web fonts, fetched while the page is parsed rather than once its first
// layout asks for them: the window shows only when they are in (see core/ready.ts).
import type { HtmlTagDescriptor, Plugin } from 'vite';

// Preload tags for the emitted .woff2 files whose names match; a pattern that matches none
// fails the build, so a renamed font is noticed rather than silently no longer preloaded.
export function fontPreloadTags(fileNames: string[], patterns: RegExp[]): HtmlTagDescriptor[] {
  const fonts = fileNames.filter((f) => f.endsWith('.woff2'));
  return patterns.map((pattern) => {
    const file = fonts.find((f) => pattern.test(f.slice(f.lastIndexOf('/') + 1)));
    if (!file) throw new Error(`No emitted font matches ${pattern}; update the first screen's fonts.`);
    return {
      tag: 'link',
      attrs: { rel: 'preload', href: '/' + file, as: 'font', type: 'font/woff2', crossorigin: '' },
      injectTo: 'head',
    };
  });
}

export function preloadFonts(patterns: RegExp[]): Plugin {
  return {
    name: 'preload-fonts',
    apply: 'build',
    transformIndexHtml: {
      order: 'post',
      handler: (_html, ctx) => fontPreloadTags(Object.keys(ctx.bundle ?? {}), patterns),
    },
  };
}

import { defineConfig } from 'vite';
import react from '@vitejs/plugin-react';
import autoprefixer from 'autoprefixer';
import tailwindcss from 'tailwindcss';
import { preloadFonts } from './fontPreload';
import { dropUnloadedFonts, woff2Only } from './woff2Only';

// The window's web view is Chromium 102. The contract both sides build from lies beside ui/.
export default defineConfig({
  // The fonts of the first screen (the landing and onboarding), fetched during the parse.
  plugins: [
    react(),
    dropUnloadedFonts(),
    preloadFonts([/^anton-latin-400-normal-/, /^ibm-plex-mono-latin-400-normal-/]),
  ],
  publicDir: 'public',
  css: { postcss: { plugins: [woff2Only(), tailwindcss(), autoprefixer()] } },
  server: { fs: { allow: ['.', '../contract'] } },
  build: {
    target: 'chrome102',
    outDir: 'dist',
    emptyOutDir: true,
    assetsInlineLimit: 0,
    reportCompressedSize: false,
  },
  test: {
    include: ['**/*.test.ts', '**/*.test.tsx'],
    exclude: ['node_modules/**', 'dist/**'],
    environment: 'node',
    // A test's first mount imports the whole app; on a busy machine that alone can take
    // longer than the default 5 s, and no test here measures time.
    testTimeout: 30000,
    hookTimeout: 30000,
  },
});

import { defineConfig } from 'vite';
import react from '@vitejs/plugin-react';

// The window's web view is Chromium 102.
export default defineConfig({
  plugins: [react()],
  publicDir: 'public',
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
  },
});

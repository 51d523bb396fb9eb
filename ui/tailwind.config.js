/** @type {import('tailwindcss').Config} */
export default {
  content: ['./index.html', './main.tsx', './{core,stores,screens,widgets}/**/*.{ts,tsx}'],
  theme: {
    extend: {
      colors: {
        ground: 'var(--ground)',
        line: 'var(--line)',
        ink: 'var(--ink)',
        accent: 'var(--accent)',
        fern: 'var(--fern)',
      },
      fontFamily: {
        display: 'var(--font-display)',
        body: 'var(--font-body)',
        mono: 'var(--font-mono)',
      },
    },
  },
  plugins: [],
};

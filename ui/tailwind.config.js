/** @type {import('tailwindcss').Config} */
export default {
  content: ['./index.html', './main.tsx', './{core,stores,screens,widgets}/**/*.{ts,tsx}'],
  theme: {
    extend: {
      colors: {
        ground: 'rgb(var(--ground-rgb) / <alpha-value>)',
        line: 'rgb(var(--line-rgb) / <alpha-value>)',
        ink: 'rgb(var(--ink-rgb) / <alpha-value>)',
        accent: 'rgb(var(--accent-rgb) / <alpha-value>)',
        fern: 'rgb(var(--fern-rgb) / <alpha-value>)',
      },
      fontFamily: {
        display: 'var(--font-display)',
        body: 'var(--font-body)',
        mono: 'var(--font-mono)',
      },
    },
  },
  plugins: [],
  // Preflight is first.css's; this stylesheet's base is only the variables its utilities
  // start from (a ring's, a transform's), given to the elements that use those utilities
  // rather than to every element and pseudo-element: styling each of thousands of elements
  // with fifty variables was most of the cost of drawing a long list.
  corePlugins: { preflight: false },
  experimental: { optimizeUniversalDefaults: true },
};

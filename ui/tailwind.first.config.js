// The first screen's own utilities: only what index.html's markup uses (see first.css).
import app from './tailwind.config.js';

/** @type {import('tailwindcss').Config} */
export default { ...app, content: ['./index.html'], corePlugins: { preflight: true } };

// The page's first script. The first screen (the start-up check's look) is already in
// index.html: it gets the user's theme, the window is asked to show it as soon as its fonts
// are in, and the app itself is loaded only once that first frame is on screen, so the
// window appears without waiting for the app's scripts to be compiled and run.
import { afterFirstFrame, announceReady } from './core/ready';
import { resolvedTheme } from './core/theme';
import './styles.css';

const theme = resolvedTheme();
if (theme !== 'light') document.documentElement.setAttribute('data-theme', theme);
document.documentElement.dataset.mode = 'creator';

await announceReady();
await afterFirstFrame();
await import('./main');

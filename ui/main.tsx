import { StrictMode } from 'react';
import { createRoot } from 'react-dom/client';
import { setErrorHook } from './core/commands';
import { errorRing } from './core/errorRing';
import { errorText } from './core/format';
import { installPressFeedback } from './core/press';
import { announceReady } from './core/ready';
import { shortcuts } from './core/shortcuts';
import { applyStoredTheme } from './core/theme';
import { installKitSource } from './stores/clipStyle';
import { RunController } from './stores/runController';
import { App } from './screens/App';
import './styles.css';

// 1. Failures of the page and of commands go to the error ring a problem report carries.
window.addEventListener('error', (e) => errorRing.add('page: ' + (e.message || errorText(e.error))));
window.addEventListener('unhandledrejection', (e) => errorRing.add('page: ' + errorText(e.reason)));
setErrorHook((command, failure) => errorRing.add(`${command}: ${errorText(failure)}`));

// 2. Theme and mode.
applyStoredTheme();
document.documentElement.dataset.mode = 'creator';

// 3. Press feedback, the keyboard, and the brand kit that engine renders use.
installPressFeedback();
window.addEventListener('keydown', shortcuts.dispatch);
installKitSource();

// 4. The root, with the one run controller every screen shares.
const run = new RunController();
createRoot(document.getElementById('root')!).render(
  <StrictMode>
    <App run={run} />
  </StrictMode>,
);

// 5. Ask the window to show itself once the first screen has painted.
void announceReady();

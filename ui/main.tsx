import { StrictMode } from 'react';
import { createRoot } from 'react-dom/client';
import { setErrorHook } from './commands/call';
import { ErrorRing } from './core/errorRing';
import { errorText } from './core/format';
import { installPressFeedback } from './core/press';
import { shortcuts } from './core/shortcuts';
import { migrateStored } from './stores/storedMigrations';
import { createAppStores } from './stores/app';
import { App } from './screens/App';
import './styles.css';

// 1. Failures of the page and of commands go to the error ring a problem report carries.
const errorRing = new ErrorRing();
window.addEventListener('error', (e) => errorRing.add('page: ' + (e.message || errorText(e.error))));
window.addEventListener('unhandledrejection', (e) => errorRing.add('page: ' + errorText(e.reason)));
setErrorHook((command, failure) => errorRing.add(`${command}: ${errorText(failure)}`));

// 2. What older versions stored, brought up to date before anything reads it.
migrateStored().catch((failure) => errorRing.add('page: ' + errorText(failure)));

// 3. The state every screen shares (the one run controller among it), then the theme and mode.
const stores = createAppStores({ errors: errorRing });
stores.theme.start();
stores.theme.setMode('creator');
window.addEventListener('focus', stores.theme.onFocus);

// 4. Press feedback and the keyboard.
installPressFeedback();
window.addEventListener('keydown', shortcuts.dispatch);

// 5. The root, with those stores.
createRoot(document.getElementById('root')!).render(
  <StrictMode>
    <App stores={stores} />
  </StrictMode>,
);

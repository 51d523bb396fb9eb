// The page's first script. The first screen (the start-up check's look) is already in
// index.html, so the window can show it without waiting for the app's scripts to be
// compiled and run; they load once that first frame is on screen (core/ready.ts).
import { startPage } from './core/ready';
import './styles.css';

await startPage(() => import('./main'));

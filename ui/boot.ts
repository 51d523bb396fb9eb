// The page's first script. The first screen (the start-up check's look) is already in
// index.html, so the window can show it without waiting for the app's scripts to be
// compiled and run; they load once that first frame is on screen (core/ready.ts). Its
// styles are only what that screen needs (first.css); the app brings its own.
import { startPage } from './core/ready';
import './first.css';

await startPage(() => import('./main'));

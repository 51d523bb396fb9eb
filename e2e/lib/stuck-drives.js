// Drives that stop answering, for the tests of what Tovu does meanwhile.
import { spawn, spawnSync } from 'node:child_process';
import { mkdirSync, readFileSync, readdirSync, readlinkSync, statSync, truncateSync, writeFileSync } from 'node:fs';
import { basename, join } from 'node:path';
import { until } from './app.js';

// The tools of the drives live in the system's folders.
const TOOLS_PATH = `${process.env.PATH}:/usr/local/sbin:/usr/sbin:/sbin`;
const tool = (program, args) => spawnSync(program, args, { env: { ...process.env, PATH: TOOLS_PATH }, encoding: 'utf8' });
const has = (program) => tool('which', [program]).status === 0;

// A drive at `at` that can be made to stop answering (a network share gone, a stick or card
// pulled half-way): its driver runs in the foreground, so that it can be stopped (every access
// waits for an answer) and let go again. `kind` is 'bindfs' (a folder beside `at` shown there)
// or 'exfat' (an exFAT image beside `at` through exfat-fuse on a loop device, as Debian mounts
// a stick or card: its driver answers no close meanwhile, so a process with a file open there
// cannot end until it answers again). Its files are written through `at`. With `uncached`, the
// system keeps none of its answers (a file's attributes, a name looked up), so that every look
// at it asks its driver. { why } when this machine cannot mount it.
export async function stallableDrive(kind, at, { uncached = false } = {}) {
  if (process.getuid() !== 0) return { why: 'needs root to mount a file system' };
  mkdirSync(at, { recursive: true });
  let line;
  let device = null;
  const options = uncached ? ['-o', 'attr_timeout=0,entry_timeout=0,negative_timeout=0'] : [];
  if (kind === 'bindfs') {
    if (!has('bindfs')) return { why: 'bindfs is missing' };
    mkdirSync(at + '.real');
    line = ['bindfs', '-f', ...options, at + '.real', at];
  } else {
    if (!has('mount.exfat-fuse') || !has('mkfs.exfat')) return { why: 'exfat-fuse or exfatprogs is missing' };
    writeFileSync(at + '.img', '');
    truncateSync(at + '.img', 64 << 20);
    if (tool('mkfs.exfat', [at + '.img']).status !== 0) return { why: 'mkfs.exfat failed' };
    const loop = tool('losetup', ['-f', '--show', at + '.img']);
    if (loop.status !== 0) return { why: 'no loop device: ' + loop.stderr };
    device = loop.stdout.trim();
    // -d keeps it in the foreground (and says what it does, which goes nowhere).
    line = ['mount.exfat-fuse', '-d', ...options, device, at];
  }
  const daemon = spawn(line[0], line.slice(1), { stdio: 'ignore', env: { ...process.env, PATH: TOOLS_PATH } });
  const mounted = () => readFileSync('/proc/self/mountinfo', 'utf8').includes(' ' + at + ' ');
  const ended = new Promise((r) => daemon.once('exit', r));
  // The loop device is let go once its driver has ended and no longer holds it.
  const remove = async () => {
    daemon.kill('SIGCONT');
    tool('umount', ['-l', at]);
    daemon.kill('SIGKILL');
    await within(10000, ended);
    if (device) tool('losetup', ['-d', device]);
  };
  if (!(await until(mounted, 10000))) {
    await remove();
    return { why: kind + ' could not mount' };
  }
  return {
    stall: () => daemon.kill('SIGSTOP'),
    answer: () => daemon.kill('SIGCONT'),
    remove,
  };
}

// Whether a thread of the process (its main thread alone with `mainThread`) waits for the
// stalled drive: for its answer, or for a page of a file that the drive was asked for.
export function waitsOnTheDrive(pid, { mainThread = false } = {}) {
  try {
    return (mainThread ? [String(pid)] : readdirSync(`/proc/${pid}/task`)).some((tid) => {
      try {
        return /request_wait_answer|folio_wait_bit/.test(readFileSync(`/proc/${pid}/task/${tid}/wchan`, 'utf8'));
      } catch {
        return false;
      }
    });
  } catch {
    return false;
  }
}

// The processes that run over these folders: every window started over them, and whatever
// those started.
export function processesOver(dirs) {
  return readdirSync('/proc')
    .filter((name) => /^\d+$/.test(name))
    .map(Number)
    .filter((pid) => {
      try {
        return readFileSync(`/proc/${pid}/environ`, 'utf8').split('\0').includes('TOVU_WORK_DIR=' + dirs.work);
      } catch {
        return false; // gone meanwhile, or not ours to read
      }
    });
}

// Whether a look at `path` from a process of its own waits on the stalled drive, the system's
// answers kept for it being out of date: polled for ms at most. The looking process is ended.
export async function looksWaitOnTheDrive(path, ms = 20000) {
  const end = Date.now() + ms;
  while (Date.now() < end) {
    const look = spawn('stat', [path], { stdio: 'ignore' });
    const ended = new Promise((r) => look.once('exit', r));
    let done = false;
    ended.then(() => (done = true));
    const waits = await until(() => done || waitsOnTheDrive(look.pid), 5000);
    if (!done) {
      look.kill('SIGKILL');
      await within(10000, ended);
      if (waits) return true;
    }
  }
  return false;
}

// Kills what still runs over these folders: a window that never came up far enough to be
// driven is not stopped by its test.
export function killAppsOver(dirs) {
  for (const pid of processesOver(dirs)) {
    try {
      process.kill(pid, 'SIGKILL');
    } catch {
      // gone meanwhile
    }
  }
}

// The process and every process it started, as long as they run under it.
export function processTree(pid) {
  const tree = [pid];
  for (let i = 0; i < tree.length; i++) {
    try {
      for (const tid of readdirSync(`/proc/${tree[i]}/task`)) {
        try {
          tree.push(...readFileSync(`/proc/${tree[i]}/task/${tid}/children`, 'utf8').split(' ').filter(Boolean).map(Number));
        } catch {
          // the thread ended meanwhile
        }
      }
    } catch {
      // the process ended meanwhile
    }
  }
  return tree;
}

// What engine jobs left in the folder `at` and the folders in it: their partial files and
// their claims of names.
export function jobLeftovers(at) {
  return readdirSync(at, { recursive: true }).filter((path) => basename(path).startsWith('.tovu-partial-'));
}

// What p gives, or 'no answer' once ms have passed.
export function within(ms, p) {
  let timer;
  return Promise.race([p, new Promise((r) => (timer = setTimeout(() => r('no answer'), ms)))]).finally(() =>
    clearTimeout(timer),
  );
}


// The engine jobs the window `pid` runs: its children running the engine's `subcommand` (or
// whatever else starts with that argument).
export function enginesOf(pid, subcommand) {
  const children = [];
  try {
    for (const tid of readdirSync(`/proc/${pid}/task`)) {
      try {
        children.push(...readFileSync(`/proc/${pid}/task/${tid}/children`, 'utf8').split(' ').filter(Boolean).map(Number));
      } catch {
        // the thread ended meanwhile
      }
    }
  } catch {
    return [];
  }
  return children.filter((child) => {
    try {
      return readFileSync(`/proc/${child}/cmdline`, 'utf8').split('\0')[1] === subcommand;
    } catch {
      return false;
    }
  });
}

// The open dialogs the window `pid` runs, each in a process of its own.
export const dialogsOf = (pid) => enginesOf(pid, '--open-dialog');

// Asks the page for an open dialog named `title` and keeps its answer for dialogAnswer; 'no
// answer' when the page has not taken the ask within a minute (a window held up by a drive
// takes it never, and a busy two-core machine can take more than ten seconds).
export const askDialog = (page, title, options = {}) =>
  within(
    60000,
    page.evaluate(
      ([name, o]) => {
        window.__asked ??= {};
        window.__asked[name] = window.__TOVU__.builtin('dialog.open', { ...o, title: name }).then(
          (value) => ({ value }),
          (error) => ({ error: String(error) }),
        );
        return 'asked';
      },
      [title, options],
    ),
  );
// What the dialog named `title` answered the page, or 'no answer' after `ms`.
export const dialogAnswer = (page, title, ms = 20000) => within(ms, page.evaluate((name) => window.__asked[name], title));

// Whether the window `pid`, or an open dialog of its, watches `folder` for changes (as a file
// dialog showing the folder does).
export function showsFolder(pid, folder) {
  const { ino, dev } = statSync(folder);
  // The device as the kernel numbers it: its major number above the low twenty bits.
  const major = (dev >> 8) & 0xfff;
  const minor = (dev & 0xff) | ((dev >> 12) & 0xfff00);
  const mark = `ino:${ino.toString(16)} sdev:${((major << 20) | minor).toString(16)} `;
  return [pid, ...dialogsOf(pid)].some((watcher) => {
    try {
      return readdirSync(`/proc/${watcher}/fdinfo`).some((fd) => {
        try {
          return readFileSync(`/proc/${watcher}/fdinfo/${fd}`, 'utf8').includes(mark);
        } catch {
          return false;
        }
      });
    } catch {
      return false;
    }
  });
}

// Whether the process has a file open on the drive at `at`.
export function holdsAFileOn(pid, at) {
  try {
    return readdirSync(`/proc/${pid}/fd`).some((fd) => {
      try {
        return readlinkSync(`/proc/${pid}/fd/${fd}`).startsWith(at + '/');
      } catch {
        return false;
      }
    });
  } catch {
    return false;
  }
}

// Whether the process is gone: ended and reaped, or ended and waiting to be (a zombie) once
// whoever started it has gone too.
export function processGone(pid, reaped = false) {
  try {
    const stat = readFileSync(`/proc/${pid}/stat`, 'utf8');
    return !reaped && stat.slice(stat.lastIndexOf(')') + 2, stat.lastIndexOf(')') + 3) === 'Z';
  } catch {
    return true;
  }
}

// A drive of `kind` at `at` for the test, or null (the test skipped) where none can be mounted.
// At the test's end the drive answers again, the window `app()` gives (if any) and whatever else
// still runs over the folders stop, and only then is the drive let go and the folders removed.
export async function driveForTest(t, kind, at, dirs, app, options = {}) {
  const drive = await stallableDrive(kind, at, options);
  if (drive.why) {
    dirs.remove();
    t.skip(drive.why);
    return null;
  }
  t.after(async () => {
    drive.answer();
    await app()?.stop();
    killAppsOver(dirs);
    await drive.remove();
    await dirs.remove();
  });
  return drive;
}

// Whether the window over these folders has let go of being the one window: its hand-over
// socket gone from the runtime folder and the lock beside it held by no one. A start before
// that is told the window is there and did not take it.
export function windowLetGo(dirs) {
  const names = readdirSync(dirs.root);
  if (names.some((name) => name.endsWith('.sock'))) return false;
  const locks = readFileSync('/proc/locks', 'utf8');
  return names
    .filter((name) => name.endsWith('.lock'))
    .every((name) => !locks.includes(':' + statSync(join(dirs.root, name)).ino + ' '));
}

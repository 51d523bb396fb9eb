// A private session bus with a keyring for the app to keep its secrets in.
import { spawn } from 'node:child_process';
import { join, dirname } from 'node:path';
import { fileURLToPath } from 'node:url';

const withKeyring = join(dirname(fileURLToPath(import.meta.url)), '..', '..', 'scripts', 'with-keyring.sh');

// A private session bus with a keyring, kept open while the test runs; gives its address.
export function keyringSession(t) {
  const child = spawn('bash', [withKeyring, 'bash', '-c', 'echo "$DBUS_SESSION_BUS_ADDRESS"; exec sleep 600'], {
    detached: true,
    stdio: ['ignore', 'pipe', 'inherit'],
  });
  t.after(() => {
    try {
      process.kill(-child.pid, 'SIGTERM');
    } catch {
      // already gone
    }
  });
  return new Promise((resolve, reject) => {
    let out = '';
    child.stdout.on('data', (d) => {
      out += d;
      const line = out.split('\n')[0];
      if (out.includes('\n')) resolve(line.trim());
    });
    child.once('exit', (code) => reject(new Error('the keyring session ended: ' + code)));
  });
}


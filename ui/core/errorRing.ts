// A short memory of recent failures, scrubbed of names and paths, that a problem report
// carries. Never stored.

const MAX_ENTRIES = 10;
const MAX_LENGTH = 300;

const WINDOWS_PROFILE = /[A-Za-z]:\\Users\\[^\\\s"']+/g;
const UNIX_HOME = /\/(?:Users|home)\/[^/\s"']+/g;
const MEDIA_FILE = /[^\\/\s"']+\.(mp4|mov|mkv|avi|m4v|webm|insv|lrv|mts|wav|mp3|m4a|jpg|jpeg|png)\b/gi;

export function scrub(text: string): string {
  return text
    .replace(WINDOWS_PROFILE, "~")
    .replace(UNIX_HOME, "~")
    .replace(MEDIA_FILE, (_match, ext: string) => `(file).${ext}`)
    .replace(/\s+/g, " ")
    .trim()
    .slice(0, MAX_LENGTH);
}

export class ErrorRing {
  private entries: string[] = [];

  add(text: string): void {
    const clean = scrub(text);
    if (!clean || clean === this.entries[this.entries.length - 1]) return;
    this.entries.push(clean);
    if (this.entries.length > MAX_ENTRIES) this.entries.splice(0, this.entries.length - MAX_ENTRIES);
  }

  snapshot(): string[] {
    return this.entries.slice();
  }
}

export const errorRing = new ErrorRing();

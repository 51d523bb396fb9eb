// A short memory of recent failures, scrubbed of names and paths, that a problem report
// carries. Never stored.

const MAX_ENTRIES = 10;
const MAX_LENGTH = 300;

const WINDOWS_PROFILE = /[A-Za-z]:\\Users\\[^\\\s"']+/g;
const UNIX_HOME = /\/(?:Users|home)\/[^/\s"']+/g;
const MEDIA_FILE = /[^\\/\s"']+\.(mp4|mov|mkv|avi|m4v|webm|insv|lrv|mts|wav|mp3|m4a|jpg|jpeg|png)\b/gi;
const MEDIA_NAME_END = /^[^\\/"'\n]*?\.(mp4|mov|mkv|avi|m4v|webm|insv|lrv|mts|wav|mp3|m4a|jpg|jpeg|png)\b/i;
// Where a path starts: "~", a drive or a slash at the start of the text or after a blank,
// quote, bracket or "=".
const PATH_START = /(^|[\s"'(=])((?:~|[A-Za-z]:)?[\\/])/g;

/**
 * Every path becomes "(file)", or "(file)." and its extension for a video, sound or picture:
 * folder names go with it, and a name after the last slash goes whole, blanks included
 * when it ends in such an extension.
 */
function dropPaths(text: string): string {
  let out = "";
  let from = 0;
  PATH_START.lastIndex = 0;
  for (let m = PATH_START.exec(text); m; m = PATH_START.exec(text)) {
    const start = m.index + m[1].length;
    if (start < from) continue;
    const run = /^[^"'\n]*/.exec(text.slice(start))![0];
    const lastSeparator = Math.max(run.lastIndexOf("/"), run.lastIndexOf("\\"));
    const rest = run.slice(lastSeparator + 1);
    const media = MEDIA_NAME_END.exec(rest);
    const name = media ? media[0] : /^[^\s:,;)]*/.exec(rest)![0];
    out += text.slice(from, start) + (media ? `(file).${media[1]}` : "(file)");
    from = start + lastSeparator + 1 + name.length;
    PATH_START.lastIndex = from;
  }
  return out + text.slice(from);
}

export function scrub(text: string): string {
  const named = text
    .replace(WINDOWS_PROFILE, "~")
    .replace(UNIX_HOME, "~")
    .replace(MEDIA_FILE, (_match, ext: string) => `(file).${ext}`);
  return dropPaths(named)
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

// Formatters of times, sizes and dates that every screen shares.

const pad2 = (n: number) => String(n).padStart(2, "0");

/** m:ss or h:mm:ss, seconds with the given decimals. */
export function timecode(s: number, decimals = 0): string {
  const value = Number.isFinite(s) && s >= 0 ? s : 0;
  const scale = 10 ** decimals;
  const units = Math.round(value * scale);
  const whole = Math.floor(units / scale);
  const fraction = units - whole * scale;
  const h = Math.floor(whole / 3600);
  const m = Math.floor((whole % 3600) / 60);
  const sec = whole % 60;
  let secText = pad2(sec);
  if (decimals > 0) secText += "." + String(fraction).padStart(decimals, "0");
  return h > 0 ? `${h}:${pad2(m)}:${secText}` : `${m}:${secText}`;
}

export function durationLabel(s: number): string {
  if (!Number.isFinite(s) || s <= 0) return "-";
  const whole = Math.floor(s);
  const h = Math.floor(whole / 3600);
  const m = Math.floor((whole % 3600) / 60);
  if (h > 0) return `${h}h ${pad2(m)}m`;
  if (m > 0) return `${m}m ${pad2(whole % 60)}s`;
  return `${s.toFixed(1)}s`;
}

export function sizeLabel(bytes: number | null | undefined): string {
  if (!bytes) return "-";
  if (bytes >= 1e9) return `${(bytes / 1e9).toFixed(2)} GB`;
  if (bytes >= 1e6) return `${Math.round(bytes / 1e6)} MB`;
  return `${Math.round(bytes / 1e3)} KB`;
}

type TimeInput = string | number | Date | null | undefined;

function readTime(time: TimeInput): Date | null {
  if (time === null || time === undefined || time === "") return null;
  const date = time instanceof Date ? new Date(time.getTime()) : new Date(time);
  return Number.isNaN(date.getTime()) ? null : date;
}

// The page's own short date, as toLocaleDateString() gives it, made once: each call of that
// sets up the locale's formatter again.
let madeDayFormat: Intl.DateTimeFormat | null = null;
const dayFormat = () => (madeDayFormat ??= new Intl.DateTimeFormat());

export function agoLabel(time: TimeInput, now: Date = new Date()): string {
  const date = readTime(time);
  if (!date) return "-";
  const seconds = (now.getTime() - date.getTime()) / 1000;
  if (seconds < 90) return "just now";
  const minutes = seconds / 60;
  // Whole units, counted down: 90 s is a minute ago, not two.
  if (minutes < 60) return `${Math.floor(minutes)} min ago`;
  const hours = minutes / 60;
  if (hours < 24) return `${Math.floor(hours)}h ago`;
  const days = hours / 24;
  if (days < 30) return `${Math.floor(days)}d ago`;
  return dayFormat().format(date);
}

const WEEKDAYS = ["Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"];
const MONTHS = [
  "January", "February", "March", "April", "May", "June",
  "July", "August", "September", "October", "November", "December",
];

/** Whole calendar days from the date to now, in local time. */
function calendarDaysBefore(date: Date, now: Date): number {
  const a = new Date(date.getFullYear(), date.getMonth(), date.getDate());
  const b = new Date(now.getFullYear(), now.getMonth(), now.getDate());
  return Math.round((b.getTime() - a.getTime()) / 86_400_000);
}

export function dayLabel(time: TimeInput, now: Date = new Date()): string {
  const date = readTime(time);
  if (!date) return "Undated";
  const days = calendarDaysBefore(date, now);
  if (days <= 0) return "Today";
  if (days === 1) return "Yesterday";
  if (days < 7) return WEEKDAYS[date.getDay()];
  const text = `${date.getDate()} ${MONTHS[date.getMonth()].slice(0, 3)}`;
  return date.getFullYear() === now.getFullYear() ? text : `${text} ${date.getFullYear()}`;
}

export function monthLabel(time: TimeInput, now: Date = new Date()): string {
  return monthLabeller(now)(readTime(time)?.getTime() ?? null);
}

/**
 * monthLabel of many times (milliseconds, null for none) against one `now`: a day's and a
 * month's bounds are worked out once, so a list in time order makes a date only where it
 * crosses into another month.
 */
export function monthLabeller(now: Date = new Date()): (time: number | null) => string {
  const today = new Date(now.getFullYear(), now.getMonth(), now.getDate()).getTime();
  const week = new Date(now.getFullYear(), now.getMonth(), now.getDate() - 6).getTime();
  let from = Infinity;
  let to = -Infinity;
  let label = "";
  return (time) => {
    if (time === null || Number.isNaN(time)) return "Undated";
    if (time >= today) return "Today";
    if (time >= week) return "This week";
    if (time < from || time >= to) {
      const date = new Date(time);
      from = new Date(date.getFullYear(), date.getMonth(), 1).getTime();
      to = new Date(date.getFullYear(), date.getMonth() + 1, 1).getTime();
      const month = MONTHS[date.getMonth()];
      label = date.getFullYear() === now.getFullYear() ? month : `${month} ${date.getFullYear()}`;
    }
    return label;
  };
}

export function shortLength(s: number): string {
  const whole = Math.round(s);
  if (whole < 60) return `${whole}s`;
  return `${Math.floor(whole / 60)}m ${pad2(whole % 60)}s`;
}

/** The characters of a text as the native side and the platforms count them: code points, so an emoji is one. */
export function charCount(text: string): number {
  let count = 0;
  for (const _ of text) count++;
  return count;
}

export function fileName(path: string): string {
  const cut = Math.max(path.lastIndexOf("/"), path.lastIndexOf("\\"));
  return path.slice(cut + 1);
}

/** A name as names are compared for case: one fold for every letter, whatever stands beside it.
 *  Upper case has no context (lower case turns a Σ that ends a word into ς), so Σ, σ and ς
 *  compare alike, and ß with SS, as a drive that folds case takes them. */
export const foldName = (name: string) => name.toUpperCase();

/** The name without its last extension. */
export function stem(name: string): string {
  const dot = name.lastIndexOf(".");
  return dot > 0 ? name.slice(0, dot) : name;
}

/** What a screen shows of a failure: its text without a leading "Error:". */
export function errorText(failure: unknown): string {
  let text: string;
  if (typeof failure === "string") text = failure;
  else if (failure instanceof Error) text = failure.message;
  else if (failure && typeof failure === "object" && typeof (failure as { message?: unknown }).message === "string")
    text = (failure as { message: string }).message;
  else text = String(failure);
  return text.replace(/^Error:\s*/, "");
}

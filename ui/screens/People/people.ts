// The rules of the people picker and the find sheet: the rows of who was found and who
// is picked, their names and wording, the label of the pick, the match rounds, and the
// two in-page channels between the picker and the sheet.
import { STORED } from "../../core/storageKeys";
import type { GalleryTile, PeopleScan, Target, TargetMatch } from "../../commands/people";
import { timecode } from "../../core/format";
import { readObject, writeJson } from "../../core/storage";

export const GALLERY_LIMIT = 24;
export const POLL_MS = 3000;
export const FIRST_LOOK = 10;
export const LATER_LOOK = 30;
export const ROWS_SHOWN = 8;
/** A tile this close to a pick's span is already covered by the pick. */
const SPAN_MARGIN_S = 0.5;

export const LOOK_FAILED = "Tovu couldn't look for people and animals in this video.";
export const MATCHES_FAILED = "Tovu couldn't find this one's other appearances.";
export const CHANGE_FAILED = "Tovu couldn't change who is in the highlight.";
export const CLEAR_FAILED = "Tovu couldn't clear everyone. Some are still picked.";
export const MORE_FAILED = "Tovu couldn't look for more just now.";
export const EVERYONE = "That's everyone.";
/** A look asked for while the engine is busy: it starts by itself once the engine is free. */
export const LOOK_WAITS = "Tovu looks as soon as it's free.";

export const namesKey = (fileHash: string) => `${STORED.names.key}${fileHash}`;

/** The names given in this video, by name key; unreadable content counts as none. */
export function readNames(fileHash: string): Record<string, string> {
  const stored = readObject(namesKey(fileHash)) ?? {};
  const names: Record<string, string> = {};
  for (const [key, value] of Object.entries(stored)) if (typeof value === "string") names[key] = value;
  return names;
}

export function writeNames(fileHash: string, names: Record<string, string>): void {
  writeJson(namesKey(fileHash), names);
}

export const classWord = (cls: string) => (cls === "dog" ? "animal" : "person");
const capital = (s: string) => s.charAt(0).toUpperCase() + s.slice(1);

/** "{s}s" under a minute, else "{m}m {ss}s". */
export function secondsText(seconds: number): string {
  const s = Math.max(0, Math.round(Number.isFinite(seconds) ? seconds : 0));
  return s < 60 ? `${s}s` : `${Math.floor(s / 60)}m ${String(s % 60).padStart(2, "0")}s`;
}

export const onScreenText = (seconds: number) => (Math.round(seconds || 0) <= 0 ? "" : `${secondsText(seconds)} on screen`);

export const subtitle = (target: Pick<Target, "class" | "tS">) => `${capital(classWord(target.class))} · ${timecode(target.tS)}`;

/** "2 people and 1 animal". */
export function classGroup(classes: string[]): string {
  const animals = classes.filter((c) => classWord(c) === "animal").length;
  const people = classes.length - animals;
  const parts: string[] = [];
  if (people) parts.push(`${people} ${people === 1 ? "person" : "people"}`);
  if (animals) parts.push(`${animals} ${animals === 1 ? "animal" : "animals"}`);
  return parts.join(" and ");
}

export const scanning = (scan: PeopleScan | null) => !!scan && scan.state !== "none" && scan.state !== "done";
export const lookingText = (scan: PeopleScan) => `Looking · ${Math.round((scan.scanned || 0) * 100)}%`;

export interface CastRow {
  key: string;
  kind: "entry" | "pick";
  targetId: number | null;
  inCast: boolean;
  nameKey: string;
  name: string | null;
  autoName: string;
  class: string;
  tS: number;
  seconds: number;
  thumb: string | null;
  checking: boolean;
  tile: GalleryTile | null;
}

export const tileKey = (tile: Pick<GalleryTile, "memberHash" | "tracklet">) => `${tile.memberHash}:${tile.tracklet}`;
export const autoName = (cls: string, tS: number) => `The ${classWord(cls)} at ${timecode(tS)}`;

export interface RowFacts {
  gallery: GalleryTile[];
  targets: Target[];
  localPicks: Record<string, number>;
  names: Record<string, string>;
  checking: number[];
}

const covered = (tS: number, targets: Target[]) =>
  targets.some((t) => (t.spans ?? []).some(([a, b]) => tS >= a - SPAN_MARGIN_S && tS <= b + SPAN_MARGIN_S));

/** One row per gallery tile, then one per target no tile stands for; picked first, then longest on screen. */
export function castRows(f: RowFacts): CastRow[] {
  const byId = new Map(f.targets.map((t) => [t.id, t]));
  const rows: CastRow[] = [];
  const standing = new Set<number>();
  const name = (...keys: string[]) => keys.map((k) => f.names[k]).find((n) => typeof n === "string" && n.trim() !== "") ?? null;
  for (const tile of f.gallery) {
    const claimed = tile.picked ?? f.localPicks[tileKey(tile)] ?? null;
    const target = claimed !== null ? byId.get(claimed) ?? null : null;
    if (!target && covered(tile.tS, f.targets)) continue;
    const entry = `entry:${tileKey(tile)}`;
    if (target) standing.add(target.id);
    rows.push({
      key: entry,
      kind: "entry",
      targetId: target?.id ?? null,
      inCast: !!target,
      nameKey: target ? `t${target.id}` : entry,
      name: target ? name(`t${target.id}`, entry) : name(entry),
      autoName: autoName(tile.class, tile.tS),
      class: tile.class,
      tS: tile.tS,
      seconds: target ? target.onScreenS : tile.seconds,
      thumb: tile.thumb ?? null,
      checking: !!target && f.checking.includes(target.id),
      tile,
    });
  }
  for (const target of f.targets) {
    if (standing.has(target.id)) continue;
    rows.push({
      key: `pick:${target.id}`,
      kind: "pick",
      targetId: target.id,
      inCast: true,
      nameKey: `t${target.id}`,
      name: name(`t${target.id}`),
      autoName: autoName(target.class, target.tS),
      class: target.class,
      tS: target.tS,
      seconds: target.onScreenS,
      thumb: target.thumb ?? null,
      checking: f.checking.includes(target.id),
      tile: null,
    });
  }
  return rows
    .map((row, i) => ({ row, i }))
    .sort((a, b) => Number(b.row.inCast) - Number(a.row.inCast) || (b.row.seconds || 0) - (a.row.seconds || 0) || a.i - b.i)
    .map(({ row }) => row);
}

export const shownName = (row: CastRow) => row.name ?? row.autoName;

/** The cast word of the set-up sentence. */
export function pickLabel(picked: CastRow[]): string {
  if (!picked.length) return "anyone";
  const first = picked[0];
  if (picked.length === 1) return first.name ?? first.autoName.replace(/^The /, "the ");
  if (first.name) return `${first.name} +${picked.length - 1}`;
  return classGroup(picked.map((r) => r.class));
}

/** Matches by round, rounds ascending, each by rank. */
export function matchRounds(matches: TargetMatch[]): { round: number; matches: TargetMatch[] }[] {
  const rounds = new Map<number, TargetMatch[]>();
  for (const m of matches) rounds.set(m.round, [...(rounds.get(m.round) ?? []), m]);
  return Array.from(rounds.entries())
    .sort(([a], [b]) => a - b)
    .map(([round, list]) => ({ round, matches: list.slice().sort((a, b) => a.rank - b.rank) }));
}

/** How many a look for more asks: more once the engine has looked at least once. */
export const lookCount = (matches: TargetMatch[]) => (new Set(matches.map((m) => m.round)).size > 0 ? LATER_LOOK : FIRST_LOOK);

export const flipVerdict = (verdict: string | null) => (verdict === "yes" ? "no" : "yes");
export const ticked = (verdict: string | null) => verdict === "yes";
export const matchLabel = (m: Pick<TargetMatch, "verdict" | "tS">) =>
  `${ticked(m.verdict) ? "Untick" : "Tick"} the appearance at ${timecode(m.tS)}`;
export const instruction = (cls: string) => `Tick each one that is the ${classWord(cls)}.`;

// The page's stored records brought up to date once per start, before the page reads them:
// an ordered list of steps, each with the level it brings storage to. The level reached is
// kept under its own key, so a step runs once; a level above the last step (a newer version
// ran here) leaves storage as it is. A step that fails (one that hands records to the native
// side, which did not answer) leaves its level and the steps after it to the next start.
// `migrated` is this start's one run of the steps, which later readers wait for.
import * as social from "../commands/social";
import { readObject, readText, removeKey, storedKeys, writeJson, writeText } from "../core/storage";
import { STORED } from "../core/storageKeys";
import { SHAPE } from "../core/contract";
import { ALL_KINDS, knownKind, readKind, type Kind } from "./vocabulary";
import { Line } from "./line";

const COUNTS = [5, 10, 15, 30];

/** A clip count older versions allowed, as the nearest one offered today. */
export function todaysCount(count: number): number {
  if (COUNTS.includes(count)) return count;
  if (count > 15) return 30;
  let best = 10;
  for (const c of [5, 10, 15]) if (Math.abs(count - c) < Math.abs(count - best)) best = c;
  return best;
}

/** A set-up record (the defaults, or a video's answers) with the values older versions wrote as today's. */
export function todaysValues(raw: Record<string, unknown>): Record<string, unknown> {
  const out: Record<string, unknown> = { ...raw };
  if ("kind" in raw) out.kind = readKind(raw.kind);
  if (Array.isArray(raw.kinds)) {
    const kinds: Kind[] = [];
    for (const value of raw.kinds) {
      const expanded = value === "auto" ? ALL_KINDS : [knownKind(value)];
      for (const k of expanded) if (k && !kinds.includes(k)) kinds.push(k);
    }
    out.kinds = kinds;
  } else if ("kinds" in raw) {
    delete out.kinds;
  }
  if (raw.focus === "opinions") out.focus = "";
  if (typeof raw.count === "number" && Number.isFinite(raw.count)) out.count = todaysCount(raw.count);
  else delete out.count;
  if (raw.shape === SHAPE.source) out.shape = SHAPE.wide;
  if (raw.length === "short") out.length = "60s";
  if (raw.length === "medium" || raw.length === "long" || raw.length === "any") out.length = "90s";
  if (raw.captions === "subtitle") out.captions = "plain";
  return out;
}

export interface StoredMigration {
  level: number;
  does: string;
  up: () => void | Promise<void>;
}

const keysBeginning = (...prefixes: string[]) => storedKeys().filter((key) => prefixes.some((p) => key.startsWith(p)));

function rewrite(key: string, repair: (record: Record<string, unknown>) => Record<string, unknown>): void {
  const record = readObject(key);
  if (!record) return;
  const repaired = repair(record);
  if (JSON.stringify(repaired) !== JSON.stringify(record)) writeJson(key, repaired);
}

export const STORED_MIGRATIONS: StoredMigration[] = [
  {
    level: 1,
    does: "kind guesses of older versions are removed (a guess is asked again when needed)",
    up: () => keysBeginning(STORED.guessV1.key, STORED.guessV2.key).forEach(removeKey),
  },
  {
    level: 2,
    does: "the set-up defaults and every video's answers hold today's values",
    up: () => {
      rewrite(STORED.defaults.key, todaysValues);
      keysBeginning(STORED.answers.key).forEach((key) => rewrite(key, todaysValues));
    },
  },
  {
    level: 3,
    does: "highlights' posting plans move to the work folder, where posts are noted as they go out",
    up: async () => {
      const keys = keysBeginning(STORED.cutPost.key);
      if (!keys.length) return;
      // The plans' own line of this start: the plans store reads and writes them only after the migrations.
      const plans = new Line<null>(undefined, "plans");
      const kept = new Set((await plans.after(() => social.highlightPosts())).map((p) => p.runId));
      for (const key of keys) {
        const runId = Number(key.slice(STORED.cutPost.key.length));
        const plan = readObject(key);
        // A plan the work folder has already is newer than the page's.
        if (plan && Number.isSafeInteger(runId) && runId > 0 && !kept.has(runId)) await plans.save(() => social.setHighlightPost(runId, plan).then(() => null));
        removeKey(key);
      }
    },
  },
];

export const storedLevel = (): number => {
  const level = Number(readText(STORED.storageLevel.key) ?? "0");
  return Number.isInteger(level) && level >= 0 ? level : 0;
};

let migrated: Promise<void> = Promise.resolve();

const reached = (step: StoredMigration) => writeText(STORED.storageLevel.key, String(step.level));

/** Runs the steps from `i` on, recording each: one that answers at once is followed at once. */
function runFrom(steps: StoredMigration[], i: number): Promise<void> {
  for (; i < steps.length; i++) {
    const step = steps[i];
    const done = step.up();
    if (done) {
      const next = i + 1;
      return done.then(() => {
        reached(step);
        return runFrom(steps, next);
      });
    }
    reached(step);
  }
  return Promise.resolve();
}

/**
 * Runs the steps above the stored level, in order, and records each as it completes. The
 * steps that need no answer from the native side are done when this returns.
 */
export function migrateStored(steps: StoredMigration[] = STORED_MIGRATIONS): Promise<void> {
  const from = storedLevel();
  try {
    migrated = runFrom(
      steps.filter((step) => step.level > from),
      0,
    );
  } catch (failure) {
    migrated = Promise.reject(failure);
  }
  return migrated;
}

/** Settles once this start's migrations have run or given up. */
export const afterMigrations = (): Promise<void> => migrated.catch(() => undefined);

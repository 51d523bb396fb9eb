// The page's stored records brought up to date once per start, before the page reads them:
// an ordered list of steps, each with the level it brings storage to. The level reached is
// kept under its own key, so a step runs once; a level above the last step (a newer version
// ran here) leaves storage as it is.
import { readObject, readText, removeKey, storedKeys, writeJson, writeText } from "../core/storage";
import { STORED } from "../core/storageKeys";
import { repairStored } from "./projectAnswers";

export interface StoredMigration {
  level: number;
  does: string;
  up: () => void;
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
      rewrite(STORED.defaults.key, repairStored);
      keysBeginning(STORED.answers.key).forEach((key) => rewrite(key, repairStored));
    },
  },
];

export const storedLevel = (): number => {
  const level = Number(readText(STORED.storageLevel.key) ?? "0");
  return Number.isInteger(level) && level >= 0 ? level : 0;
};

/** Runs the steps above the stored level, in order, and records each as it completes. */
export function migrateStored(steps: StoredMigration[] = STORED_MIGRATIONS): void {
  const from = storedLevel();
  for (const step of steps) {
    if (step.level <= from) continue;
    step.up();
    writeText(STORED.storageLevel.key, String(step.level));
  }
}

// Every key the page keeps in the web view's local storage: the module that owns what it
// holds, and the version of that content. A key ending in ":" is a prefix: the file hash of
// a video (or the id named beside it) completes it. A change to what a key holds raises its
// version and adds a step to stores/storedMigrations.ts.

export interface StoredKey {
  key: string;
  owner: string;
  version: number;
  /** What completes a prefix. */
  per?: "video" | "run" | "set-up";
  /** Removed with the project when its video is deleted. */
  withProject?: true;
  /** Written by older versions only; the migrations remove it. */
  retired?: true;
}

export const STORED = {
  storageLevel: { key: "tovu-storage-level", owner: "stores/storedMigrations", version: 1 },
  theme: { key: "tovu-theme", owner: "core/theme", version: 1 },
  volume: { key: "tovu.volume", owner: "stores/volume", version: 1 },
  muted: { key: "tovu.muted", owner: "stores/volume", version: 1 },
  editorPrefs: { key: "tovu-editor-prefs", owner: "stores/editorPrefs", version: 1 },
  accountPictures: { key: "tovu-account-picture", owner: "stores/accountPictures", version: 1 },
  collections: { key: "tovu-one-collections", owner: "stores/collections", version: 1 },
  libraryCounts: { key: "tovu-library-counts", owner: "screens/Library/library", version: 1 },
  postTargets: { key: "tovu-publish-platforms", owner: "stores/postingQueue", version: 1 },
  postTags: { key: "tovu-publish-tags", owner: "stores/postingQueue", version: 1 },
  aiNudgeOff: { key: "tovu-ai-nudge-off", owner: "screens/Keep/keepClips", version: 1 },
  defaults: { key: "tovu-one-defaults", owner: "stores/projectAnswers", version: 2 },
  answers: { key: "tovu-one-project:", owner: "stores/projectAnswers", version: 2, per: "video", withProject: true },
  guess: { key: "tovu-one-guess-v3:", owner: "stores/projectAnswers", version: 3, per: "video", withProject: true },
  guessV1: { key: "tovu-one-guess:", owner: "stores/projectAnswers", version: 1, per: "video", withProject: true, retired: true },
  guessV2: { key: "tovu-one-guess-v2:", owner: "stores/projectAnswers", version: 2, per: "video", withProject: true, retired: true },
  madeOpened: { key: "tovu-one-made-opened:", owner: "stores/projectRules", version: 1, per: "video", withProject: true },
  names: { key: "tovu-one-names:", owner: "screens/People/people", version: 1, per: "video", withProject: true },
  dropped: { key: "tovu-one-dropped:", owner: "widgets/review/review", version: 1, per: "video", withProject: true },
  cutPost: { key: "tovu-one-cut-post:", owner: "stores/storedMigrations", version: 1, per: "run", retired: true },
  firstCut: { key: "tovu-one-first-cut:", owner: "screens/Keep/making", version: 1, per: "set-up" },
} as const satisfies Record<string, StoredKey>;

/** The prefixes removed with a deleted project, completed by its file hash. */
export const PROJECT_PREFIXES: string[] = Object.values(STORED as Record<string, StoredKey>)
  .filter((k) => k.withProject)
  .map((k) => k.key);

// The settings commands. Every one answers the settings as the interface sees them.
import { call } from "./call";

export interface ClipStyleRecord {
  [key: string]: unknown;
  format?: string;
  length?: string;
  captions?: string;
}

export interface AdvancedRecord {
  [key: string]: unknown;
  format?: string;
}

export interface BrandKitRecord {
  id: string;
  name?: string;
  [key: string]: unknown;
}

/** The settings view; only what the interface reads is typed, and everything may be missing. */
export interface SettingsView {
  onboarded?: boolean;
  seenVersion?: string;
  useApi?: boolean;
  hasKey?: boolean;
  aiVia?: string;
  passHint?: string;
  keyHint?: string;
  hwaccel?: boolean;
  makeAhead?: boolean;
  transcribe?: boolean;
  tightenClips?: boolean;
  showRecents?: boolean;
  outputDir?: string;
  workDir?: string;
  defaultMode?: string;
  defaultOutput?: string;
  defaultStills?: number;
  defaultLength?: string;
  defaultPace?: string;
  defaultJoins?: string;
  advanced?: AdvancedRecord;
  clipStyle?: ClipStyleRecord;
  brandKits?: BrandKitRecord[];
  brandKitName?: string;
  projectKits?: Record<string, string>;
  projectStyles?: Record<string, Record<string, unknown>>;
  [key: string]: unknown;
}

/** What `set_preferences` may change, by camelCase key. */
export type Preferences = Partial<
  Pick<
    SettingsView,
    | "onboarded" | "seenVersion" | "useApi" | "hwaccel" | "makeAhead" | "transcribe" | "tightenClips" | "showRecents"
    | "outputDir" | "defaultMode" | "defaultOutput" | "defaultStills" | "defaultLength" | "defaultPace" | "defaultJoins"
  >
> & Record<string, unknown>;

const SNAKE_ADVANCED = { snake: ["advanced"] };
const SNAKE_STYLE = { snake: ["style"] };
const SNAKE_KITS = { snake: ["kits"] };

export const settings = () => call<SettingsView>("settings");
export const setPreferences = (p: Preferences) => call<SettingsView>("set_preferences", { ...p });
export const setApiKey = (key: string) => call<SettingsView>("set_api_key", { key });
export const setStockKey = (key: string) => call<SettingsView>("set_stock_key", { key });
export const setAdvanced = (advanced: AdvancedRecord) => call<SettingsView>("set_advanced", { advanced }, SNAKE_ADVANCED);
export const setClipStyle = (style: ClipStyleRecord) => call<SettingsView>("set_clip_style", { style }, SNAKE_STYLE);
export const setProjectStyle = (fileHash: string, style: Record<string, unknown>, clear = false) =>
  call<SettingsView>("set_project_style", { fileHash, style, clear });
export const setBrandKits = (kits: BrandKitRecord[], mainName: string) =>
  call<SettingsView>("set_brand_kits", { kits, mainName }, SNAKE_KITS);
export const setProjectKit = (fileHash: string, kit: string) => call<SettingsView>("set_project_kit", { fileHash, kit });

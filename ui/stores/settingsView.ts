// The settings as the settings commands answer them, after the bridge's camelCase rule.
// Only what the interface reads is typed; everything may be missing.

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

/** Whether AI picks moments: switched on, and a key or pass is there. */
export function aiOn(settings: SettingsView | null | undefined): boolean {
  return !!settings?.useApi && (!!settings.hasKey || settings.aiVia === "pass" || settings.aiVia === "key");
}

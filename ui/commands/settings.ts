// The settings commands. Every one answers the settings as the interface sees them.
import { call, type ArgsOf, type ResultOf } from "./call";

/** The settings view every settings command answers. */
export type SettingsView = ResultOf<"settings">;

/** The records the page sends, keyed in camelCase; a key left out keeps what is stored. */
export type ClipStyleRecord = ArgsOf<"set_clip_style">["style"];
export type AdvancedRecord = ArgsOf<"set_advanced">["advanced"];
/** A brand kit as the page keeps it: always with its id. */
export type BrandKitRecord = ArgsOf<"set_brand_kits">["kits"][number] & { id: string };
export type ProjectStyleRecord = ArgsOf<"set_project_style">["style"];

/** What `set_preferences` may change, by camelCase key; a key left out stays as it is. */
export type Preferences = { [K in keyof ArgsOf<"set_preferences">]?: NonNullable<ArgsOf<"set_preferences">[K]> };

export const settings = () => call("settings");
export const setPreferences = (p: Preferences) => call("set_preferences", { ...p });
export const setApiKey = (key: string) => call("set_api_key", { key });
export const setStockKey = (key: string) => call("set_stock_key", { key });
export const setAdvanced = (advanced: AdvancedRecord) => call("set_advanced", { advanced });
export const setClipStyle = (style: ClipStyleRecord) => call("set_clip_style", { style });
export const setProjectStyle = (fileHash: string, style: ProjectStyleRecord, clear = false) => call("set_project_style", { fileHash, style, clear });
export const setBrandKits = (kits: BrandKitRecord[], mainName: string) => call("set_brand_kits", { kits, mainName });
export const setProjectKit = (fileHash: string, kit: string) => call("set_project_kit", { fileHash, kit });

// How clips look: the clip style from the settings, brand kits over it, a kit chosen per
// project and a few style keys kept per project. Changes show at once (in the settings too)
// and roll back when the command fails.
import { useEffect } from "react";
import * as settingsCommands from "../commands/settings";
import type { BrandKitRecord, ClipStyleRecord, ProjectStyleRecord, SettingsView } from "../commands/settings";
import { CAPTION_PLACE_WORDS, CAPTION_SIZE_WORDS, CAPTION_STYLES, CLIP_SHAPES, COLOURS, SHAPE, shapeRatio, type CaptionStyle } from "../core/contract";
import { untilGranted } from "../core/files";
import { useStore } from "../core/hooks";
import { answerKeys, SettingsStore, type OwnPart } from "./settings";
import { Store } from "./store";
import { SET_UP_CAPTIONS } from "./vocabulary";

/** The clip style as the settings hold it: every key of `set_clip_style`'s record. */
export type ClipStyle = Required<ClipStyleRecord>;

export const STYLE_DEFAULTS: ClipStyle = {
  length: "auto",
  format: SHAPE.tall,
  frame: "follow",
  captions: "bold",
  highlight: "yellow",
  captionSize: CAPTION_SIZE_WORDS.usual,
  captionPlace: CAPTION_PLACE_WORDS.usual,
  punchIns: true,
  editorFiles: false,
  broll: false,
  hook: true,
  hookPlace: "top",
  progressBar: false,
  logo: "",
  logoCorner: "bottom-right",
  logoSize: "m",
  endCard: "none",
  endText: "",
  language: "",
  brand: true,
};

export const END_TEXT_SHOWN = "Subscribe for more";

/** The keys a brand kit holds over the clip style. */
export const BRAND_KEYS = ["captionSize", "captionPlace", "logo", "logoCorner", "logoSize", "endCard", "endText", "highlight", "progressBar"] as const satisfies Keys<
  ClipStyle & BrandKitRecord
>;
/** The keys each project keeps of its own. */
export const PROJECT_STYLE_KEYS = ["hook", "hookPlace", "broll", "punchIns"] as const satisfies Keys<ClipStyle & ProjectStyleRecord>;

// Vocabulary of the style controls.
export const SHAPES = CLIP_SHAPES;
export const FRAMINGS = [
  { value: "follow", label: "Follow the speaker" },
  { value: "centre", label: "Centre" },
  { value: "fit", label: "Whole picture" },
];
/** The caption choices of the set-up sentence, labelled as the style controls show them. */
export const CAPTION_STYLE_CHOICES = SET_UP_CAPTIONS.map(({ value, label }) => ({ value, label }));
export { CAPTION_STYLES, COLOURS };
export const CAPTION_LANGUAGES = [
  { value: "", label: "As spoken" },
  { value: "en", label: "English" },
  { value: "es", label: "Spanish" },
  { value: "fr", label: "French" },
  { value: "de", label: "German" },
  { value: "ja", label: "Japanese" },
];
export const LOGO_CORNERS = [
  { value: "top-left", label: "Top left" },
  { value: "top-right", label: "Top right" },
  { value: "bottom-left", label: "Bottom left" },
  { value: "bottom-right", label: "Bottom right" },
];
export const LOGO_SIZES: Record<string, number> = { s: 0.1, m: 0.14, l: 0.2 };
export const CAPTION_SIZES: Record<string, number> = { s: 0.8, m: 1, l: 1.25, xl: 1.5 };
export const CAPTION_PLACES = [
  { value: "lower", label: "Lower third", tall: 0.68, wide: 0.82 },
  { value: "middle", label: "Middle", tall: 0.5, wide: 0.5 },
];
export const HOOK_PLACES = [
  { value: "top", label: "Top" },
  { value: "middle", label: "Middle" },
];
export const END_CARDS = [
  { value: "none", label: "None" },
  { value: "card", label: "Logo card" },
  { value: "subscribe", label: "Subscribe line" },
];

/** The caption styles a picker offers: none, the ones the user shows and the current one. */
export function captionStylesOffered(shown: string[], current: string): CaptionStyle[] {
  return CAPTION_STYLES.filter((s) => s.value === "none" || s.value === current || shown.includes(s.value));
}

export function colourHex(value: string | null | undefined): string {
  if (typeof value === "string" && /^#[0-9a-fA-F]{6}$/.test(value)) return value.toLowerCase();
  return (COLOURS.find((c) => c.value === value) ?? COLOURS[0]).hex;
}

export function shapeAspect(shape: string, sourceAspect?: number | null): number {
  return shapeRatio(shape) ?? (sourceAspect && sourceAspect > 0 ? sourceAspect : 16 / 9);
}

/** A style without its brand shows no progress bar, no logo and no end card. */
export function renderedStyle<S extends Pick<ClipStyle, "progressBar" | "logo" | "endCard"> & { brand?: boolean }>(style: S): S {
  return style.brand !== false ? style : { ...style, progressBar: false, logo: "", endCard: "none" };
}

type Keys<T> = readonly (keyof T)[];

function pick<T extends object, K extends keyof T>(record: T, keys: readonly K[]): Partial<Pick<T, K>> {
  const out: Partial<Pick<T, K>> = {};
  for (const k of keys) if (k in record) out[k] = record[k];
  return out;
}

function omit<T extends object, K extends keyof T>(record: T, keys: readonly K[]): Partial<Omit<T, K>> {
  const out: Partial<T> = { ...record };
  for (const k of keys) delete out[k];
  return out;
}

const isEmpty = (record: object) => Object.keys(record).length === 0;

type ViewKit = SettingsView["brandKits"][number];
type ProjectStyles = SettingsView["projectStyles"];

export interface StyleState {
  clipStyle: ClipStyle | null;
  kits: BrandKitRecord[];
  mainName: string;
  projectKits: Record<string, string>;
  projectStyles: ProjectStyles;
  openProject: string | null;
  kitOverride: string | null;
}

type Collections = Pick<StyleState, "clipStyle" | "kits" | "mainName" | "projectKits" | "projectStyles">;

export interface KitListing {
  kits: { id: string; name: string }[];
  uses: Record<string, number>;
  kitOf: (fileHash: string) => string;
}

/** A kit as the settings hold it: every look key present. */
const fullKit = (kit: BrandKitRecord): ViewKit => ({ name: "", ...pick(STYLE_DEFAULTS, BRAND_KEYS), ...kit }) as ViewKit;

/**
 * The clip style, the kits and each project's kit and style keys are the settings' own (the
 * settings store holds them); this store follows them, adds the open project and the kit being
 * edited, and sends changes through the settings store, so a change shows at once wherever
 * the settings are read and is undone there when its command fails.
 */
export class ClipStyleStore extends Store<StyleState> {
  private loading: Promise<void> | null = null;

  constructor(private readonly settings: SettingsStore = new SettingsStore()) {
    super({ clipStyle: null, kits: [], mainName: "", projectKits: {}, projectStyles: {}, openProject: null, kitOverride: null });
    settings.subscribe(() => this.applySettings(settings.get()));
    this.applySettings(settings.get());
  }

  loadStyles(): Promise<void> {
    if (!this.loading) {
      this.loading = (async () => {
        if (!this.settings.get()) await this.settings.reread();
        if (!this.get().clipStyle) this.update({ clipStyle: { ...STYLE_DEFAULTS } });
      })();
    }
    return this.loading;
  }

  /** Takes the style collections from any settings answer. */
  applySettings(view: Partial<SettingsView> | null | undefined): void {
    if (!view) return;
    const patch: Partial<StyleState> = {};
    if (Array.isArray(view.brandKits)) patch.kits = view.brandKits;
    if (typeof view.brandKitName === "string") patch.mainName = view.brandKitName;
    if (view.projectKits && typeof view.projectKits === "object") patch.projectKits = view.projectKits;
    if (view.projectStyles && typeof view.projectStyles === "object") patch.projectStyles = view.projectStyles;
    if (view.clipStyle && typeof view.clipStyle === "object") patch.clipStyle = { ...STYLE_DEFAULTS, ...view.clipStyle };
    this.update(patch);
  }

  /** Shows collections here and in the settings, before (or instead of) a save's answer. */
  private show(patch: Partial<Collections>): void {
    this.update(patch);
    const view: Partial<SettingsView> = {};
    if (patch.clipStyle) view.clipStyle = patch.clipStyle;
    if (patch.kits) view.brandKits = patch.kits.map(fullKit);
    if (patch.mainName !== undefined) view.brandKitName = patch.mainName;
    if (patch.projectKits) view.projectKits = patch.projectKits;
    if (patch.projectStyles) view.projectStyles = patch.projectStyles;
    this.settings.show(view);
  }

  /**
   * Shows `shown`, sends the change through the settings store's line of its kind (worked out
   * there on the settings as stored by then), and puts `before` back when the latest send of
   * the kind fails.
   */
  private async change(kind: string, before: Partial<Collections>, shown: Partial<Collections>, command: (stored: SettingsView | null) => Promise<SettingsView>, own: OwnPart): Promise<void> {
    this.show(shown);
    try {
      await this.settings.send(kind, command, own);
    } catch (refused) {
      this.show(before);
      throw refused;
    }
  }

  private kitExists(id: string): boolean {
    return id !== "" && this.get().kits.some((k) => k.id === id);
  }

  /** The open project's kit id, or "" for the main kit. */
  private projectKit(fileHash: string | null): string {
    if (!fileHash) return "";
    const id = this.get().projectKits[fileHash] ?? "";
    return this.kitExists(id) ? id : "";
  }

  currentKit(): string {
    const { kitOverride, openProject } = this.get();
    if (kitOverride !== null) return this.kitExists(kitOverride) ? kitOverride : "";
    return this.projectKit(openProject);
  }

  /** The kit a job for this video renders with: its project's kit, null for the main kit (or a vanished one). */
  kitFor = (fileHash: string | null | undefined): string | null => this.projectKit(fileHash ?? null) || null;

  effectiveStyle(): ClipStyle {
    const s = this.get();
    let style: ClipStyle = { ...STYLE_DEFAULTS, ...(s.clipStyle ?? {}) };
    const kitId = this.currentKit();
    if (kitId) {
      const kit = s.kits.find((k) => k.id === kitId);
      if (kit) style = { ...style, ...pick(kit, BRAND_KEYS) };
    }
    if (s.kitOverride === null && s.openProject) {
      style = { ...style, ...definedOnly(pick(s.projectStyles[s.openProject] ?? {}, PROJECT_STYLE_KEYS)) };
    }
    return style;
  }

  setOpenProject(fileHash: string | null): void {
    this.update({ openProject: fileHash });
  }

  setKitOverride(id: string | null): void {
    this.update({ kitOverride: id });
  }

  /**
   * Changes the look: the open project's own keys there, the kit's keys in its kit, the rest in
   * the clip style. A logo chosen shows at once by its name; its picture is held back on the
   * whole page until the save that grants it has answered.
   */
  changeStyle(patch: Partial<ClipStyle>): Promise<void> {
    return patch.logo ? untilGranted(patch.logo, () => this.sendStyle(patch)) : this.sendStyle(patch);
  }

  private async sendStyle(patch: Partial<ClipStyle>): Promise<void> {
    const s = this.get();
    let rest: Partial<ClipStyle> = patch;
    const jobs: Promise<void>[] = [];
    if (s.openProject && s.kitOverride === null) {
      const projectPart = pick(patch, PROJECT_STYLE_KEYS);
      if (!isEmpty(projectPart)) {
        jobs.push(this.changeProjectStyle(s.openProject, projectPart));
        rest = omit(patch, PROJECT_STYLE_KEYS);
      }
    }
    const kitId = this.currentKit();
    if (kitId) {
      const brandPart = pick(rest, BRAND_KEYS);
      if (!isEmpty(brandPart)) {
        jobs.push(this.changeEachKit((k) => (k.id === kitId ? { ...k, ...brandPart } : k)));
        rest = omit(rest, BRAND_KEYS);
      }
    }
    if (!isEmpty(rest)) jobs.push(this.changeClipStyle(rest));
    await Promise.all(jobs);
  }

  private changeProjectStyle(fileHash: string, part: ProjectStyleRecord): Promise<void> {
    const before = this.get().projectStyles;
    const shown = { ...before, [fileHash]: { ...(before[fileHash] ?? {}), ...definedOnly(part) } };
    return this.change(
      `project-style:${fileHash}`,
      { projectStyles: before },
      { projectStyles: shown },
      () => settingsCommands.setProjectStyle(fileHash, part, false),
      (answer, now) => ({ projectStyles: { ...now.projectStyles, [fileHash]: answer.projectStyles?.[fileHash] ?? {} } }),
    );
  }

  /** Changes the clip style itself, whatever project or kit is open. */
  changeClipStyle(part: ClipStyleRecord): Promise<void> {
    const before = this.get().clipStyle;
    const over = (style: Partial<ClipStyle> | null | undefined): ClipStyle => ({ ...STYLE_DEFAULTS, ...(style ?? {}), ...part });
    return this.change("clip-style", { clipStyle: before }, { clipStyle: over(before) }, (stored) => settingsCommands.setClipStyle(over(stored?.clipStyle ?? before)), answerKeys("clipStyle"));
  }

  /** Changes the kits and the main kit's name: shown on the kits shown, sent on the kits as stored when it goes out. */
  changeKits(change: (kits: BrandKitRecord[], mainName: string) => { kits: BrandKitRecord[]; mainName: string }): Promise<void> {
    const { kits: beforeKits, mainName: beforeName } = this.get();
    const shown = change(beforeKits, beforeName);
    // A failure puts back only the kits: a kit chosen for a video meanwhile is the project kits' own.
    return this.change(
      "brand-kits",
      { kits: beforeKits, mainName: beforeName },
      shown,
      (stored) => {
        const sent = stored ? change(stored.brandKits ?? [], stored.brandKitName ?? "") : shown;
        return settingsCommands.setBrandKits(sent.kits, sent.mainName);
      },
      answerKeys("brandKits", "brandKitName"),
    );
  }

  private changeEachKit(change: (kit: BrandKitRecord) => BrandKitRecord): Promise<void> {
    return this.changeKits((kits, mainName) => ({ kits: kits.map(change), mainName }));
  }

  /**
   * Adds a kit with the look in force. It is there at once, so it can be chosen at once;
   * `saved` settles when the save has answered (a failed save takes the kit away again).
   */
  createKit(name: string): { id: string; saved: Promise<void> } {
    const id = "k" + Date.now().toString(36) + Math.floor(Math.random() * 1296).toString(36);
    const kit: BrandKitRecord = { id, name, ...pick(this.effectiveStyle(), BRAND_KEYS) };
    return { id, saved: this.changeKits((kits, mainName) => ({ kits: [...kits, kit], mainName })) };
  }

  renameKit(id: string, name: string): Promise<void> {
    if (id === "") return this.changeKits((kits) => ({ kits, mainName: name }));
    return this.changeEachKit((k) => (k.id === id ? { ...k, name } : k));
  }

  deleteKit(id: string): Promise<void> {
    if (id === "") return Promise.resolve();
    return this.changeKits((kits, mainName) => ({ kits: kits.filter((k) => k.id !== id), mainName }));
  }

  setProjectKit(fileHash: string, id: string): Promise<void> {
    const before = this.get().projectKits;
    const next = { ...before };
    if (id) next[fileHash] = id;
    else delete next[fileHash];
    return this.change("project-kit", { projectKits: before }, { projectKits: next }, () => settingsCommands.setProjectKit(fileHash, id), answerKeys("projectKits"));
  }

  kitList(): KitListing {
    const s = this.get();
    const kits = [{ id: "", name: s.mainName || "Main" }, ...s.kits.map((k) => ({ id: k.id, name: k.name || "Untitled" }))];
    const uses: Record<string, number> = {};
    for (const k of kits) uses[k.id] = 0;
    const kitOf = (fileHash: string) => this.projectKit(fileHash);
    for (const hash of Object.keys(s.projectKits)) uses[kitOf(hash)] = (uses[kitOf(hash)] ?? 0) + 1;
    return { kits, uses, kitOf };
  }
}

/** The keys of a project style that hold a value (a null one clears it natively). */
function definedOnly<T extends object>(part: T): { [K in keyof T]?: NonNullable<T[K]> } {
  const out: { [K in keyof T]?: NonNullable<T[K]> } = {};
  for (const [k, v] of Object.entries(part)) if (v !== null && v !== undefined) out[k as keyof T] = v;
  return out;
}

/** The effective style of the open project, for a screen; loads the styles once. */
export function useStyle(store: ClipStyleStore): ClipStyle {
  useStore(store);
  useEffect(() => {
    void store.loadStyles();
  }, [store]);
  return store.effectiveStyle();
}

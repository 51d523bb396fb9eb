// How clips look: the clip style from the settings, brand kits over it, a kit chosen per
// project and a few style keys kept per project. Changes show at once and roll back when
// the command fails.
import { useEffect } from "react";
import * as settingsCommands from "../commands/settings";
import type { BrandKitRecord, SettingsView } from "../commands/settings";
import { CAPTION_PLACE_WORDS, CAPTION_SIZE_WORDS, CAPTION_STYLES, CLIP_SHAPES, COLOURS, SHAPE, shapeRatio, type CaptionStyle } from "../core/contract";
import { useStore } from "../core/hooks";
import { Store } from "./store";
import { SET_UP_CAPTIONS } from "./vocabulary";

export interface ClipStyle {
  length: string;
  format: string;
  frame: string;
  captions: string;
  highlight: string;
  captionSize: string;
  captionPlace: string;
  punchIns: boolean;
  editorFiles: boolean;
  broll: boolean;
  hook: boolean;
  hookPlace: string;
  progressBar: boolean;
  logo: string;
  logoCorner: string;
  logoSize: string;
  endCard: string;
  endText: string;
  language: string;
  brand: boolean;
  [key: string]: unknown;
}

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

export const BRAND_KEYS = ["captionSize", "captionPlace", "logo", "logoCorner", "logoSize", "endCard", "endText", "highlight", "progressBar"];
export const PROJECT_STYLE_KEYS = ["hook", "hookPlace", "broll", "punchIns"];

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

function pick(record: Record<string, unknown>, keys: string[]): Record<string, unknown> {
  const out: Record<string, unknown> = {};
  for (const k of keys) if (k in record) out[k] = record[k];
  return out;
}

function omit(record: Record<string, unknown>, keys: string[]): Record<string, unknown> {
  const out: Record<string, unknown> = {};
  for (const [k, v] of Object.entries(record)) if (!keys.includes(k)) out[k] = v;
  return out;
}

export interface StyleState {
  clipStyle: ClipStyle | null;
  kits: BrandKitRecord[];
  mainName: string;
  projectKits: Record<string, string>;
  projectStyles: Record<string, Record<string, unknown>>;
  openProject: string | null;
  kitOverride: string | null;
}

export interface KitListing {
  kits: { id: string; name: string }[];
  uses: Record<string, number>;
  kitOf: (fileHash: string) => string;
}

export class ClipStyleStore extends Store<StyleState> {
  private loading: Promise<void> | null = null;

  constructor() {
    super({ clipStyle: null, kits: [], mainName: "", projectKits: {}, projectStyles: {}, openProject: null, kitOverride: null });
  }

  loadStyles(): Promise<void> {
    if (!this.loading) {
      this.loading = (async () => {
        try {
          this.applySettings(await settingsCommands.settings());
        } catch {
          if (!this.get().clipStyle) this.update({ clipStyle: { ...STYLE_DEFAULTS } });
        }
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

  kitForCommands = (): string | null => this.projectKit(this.get().openProject) || null;

  effectiveStyle(): ClipStyle {
    const s = this.get();
    let style: ClipStyle = { ...STYLE_DEFAULTS, ...(s.clipStyle ?? {}) };
    const kitId = this.currentKit();
    if (kitId) {
      const kit = s.kits.find((k) => k.id === kitId);
      if (kit) style = { ...style, ...pick(kit, BRAND_KEYS) };
    }
    if (s.kitOverride === null && s.openProject) {
      style = { ...style, ...pick(s.projectStyles[s.openProject] ?? {}, PROJECT_STYLE_KEYS) };
    }
    return style;
  }

  setOpenProject(fileHash: string | null): void {
    this.update({ openProject: fileHash });
  }

  setKitOverride(id: string | null): void {
    this.update({ kitOverride: id });
  }

  async changeStyle(patch: Record<string, unknown>): Promise<void> {
    const s = this.get();
    let rest = patch;
    const jobs: Promise<void>[] = [];
    if (s.openProject && s.kitOverride === null) {
      const projectPart = pick(patch, PROJECT_STYLE_KEYS);
      if (Object.keys(projectPart).length) {
        jobs.push(this.changeProjectStyle(s.openProject, projectPart));
        rest = omit(patch, PROJECT_STYLE_KEYS);
        if (!Object.keys(rest).length) return Promise.all(jobs).then(() => undefined);
      }
    }
    const kitId = this.currentKit();
    if (kitId) {
      const brandPart = pick(rest, BRAND_KEYS);
      if (Object.keys(brandPart).length) {
        const kits = this.get().kits.map((k) => (k.id === kitId ? { ...k, ...brandPart } : k));
        jobs.push(this.saveKits(kits));
        rest = omit(rest, BRAND_KEYS);
      }
    }
    if (Object.keys(rest).length) jobs.push(this.changeClipStyle(rest));
    await Promise.all(jobs);
  }

  private async changeProjectStyle(fileHash: string, part: Record<string, unknown>): Promise<void> {
    const before = this.get().projectStyles;
    this.update({ projectStyles: { ...before, [fileHash]: { ...(before[fileHash] ?? {}), ...part } } });
    try {
      this.applySettings(await settingsCommands.setProjectStyle(fileHash, part, false));
    } catch {
      this.update({ projectStyles: before });
    }
  }

  /** Changes the clip style itself, whatever project or kit is open. */
  async changeClipStyle(part: Record<string, unknown>): Promise<void> {
    const before = this.get().clipStyle;
    const sent: ClipStyle = { ...STYLE_DEFAULTS, ...(before ?? {}), ...part };
    this.update({ clipStyle: sent });
    try {
      const view = await settingsCommands.setClipStyle(sent);
      if (this.get().clipStyle === sent && view?.clipStyle) this.update({ clipStyle: { ...STYLE_DEFAULTS, ...view.clipStyle } });
    } catch {
      if (this.get().clipStyle === sent) this.update({ clipStyle: before });
    }
  }

  async saveKits(kits: BrandKitRecord[], mainName: string = this.get().mainName): Promise<void> {
    const before = { kits: this.get().kits, mainName: this.get().mainName, projectKits: this.get().projectKits };
    this.update({ kits, mainName });
    try {
      const view = await settingsCommands.setBrandKits(kits, mainName);
      this.applySettings({ brandKits: view?.brandKits, brandKitName: view?.brandKitName, projectKits: view?.projectKits, projectStyles: view?.projectStyles });
    } catch {
      this.update(before);
    }
  }

  async createKit(name: string): Promise<string> {
    const id = "k" + Date.now().toString(36) + Math.floor(Math.random() * 1296).toString(36);
    const kit: BrandKitRecord = { id, name, ...pick(this.effectiveStyle(), BRAND_KEYS) };
    await this.saveKits([...this.get().kits, kit]);
    return id;
  }

  renameKit(id: string, name: string): Promise<void> {
    if (id === "") return this.saveKits(this.get().kits, name);
    return this.saveKits(this.get().kits.map((k) => (k.id === id ? { ...k, name } : k)));
  }

  deleteKit(id: string): Promise<void> {
    if (id === "") return Promise.resolve();
    return this.saveKits(this.get().kits.filter((k) => k.id !== id));
  }

  async setProjectKit(fileHash: string, id: string): Promise<void> {
    const before = this.get().projectKits;
    const next = { ...before };
    if (id) next[fileHash] = id;
    else delete next[fileHash];
    this.update({ projectKits: next });
    try {
      this.applySettings(await settingsCommands.setProjectKit(fileHash, id));
    } catch {
      this.update({ projectKits: before });
    }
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

/** The effective style of the open project, for a screen; loads the styles once. */
export function useStyle(store: ClipStyleStore): ClipStyle {
  useStore(store);
  useEffect(() => {
    void store.loadStyles();
  }, [store]);
  return store.effectiveStyle();
}

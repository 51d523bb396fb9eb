// Highlight colours: the named ones, the user's own, and the colour picker's arithmetic.
import { COLOURS } from "../../stores/clipStyle";
import { OWN_COLOURS_KEPT } from "../../stores/editorPrefs";

export const PICKER_START = "#f2d14b";
const HEX = /^#[0-9a-f]{6}$/i;

export const isHex = (value: string) => HEX.test(value);

export interface Swatch {
  /** What the highlight is set to: a colour's name or a hex code. */
  value: string;
  hex: string;
  label: string;
  own: boolean;
}

/** The named colours, the user's own, and the current colour when it is a custom one not among them. */
export function swatches(own: string[], current: string): Swatch[] {
  const list: Swatch[] = COLOURS.map((c) => ({ value: c.value, hex: c.hex, label: c.label, own: false }));
  const custom = [...own];
  const currentHex = isHex(current) ? current.toLowerCase() : null;
  if (currentHex && !COLOURS.some((c) => c.hex === currentHex) && !custom.includes(currentHex)) custom.push(currentHex);
  for (const hex of custom) list.push({ value: hex, hex, label: hex, own: true });
  return list;
}

/** Whether a swatch is the current highlight. */
export function isCurrent(swatch: Swatch, current: string): boolean {
  return swatch.value === current || (isHex(current) && swatch.hex === current.toLowerCase());
}

/** A removed own colour leaves the list; when it was the highlight, the first named colour takes over. */
export function removeOwn(own: string[], current: string, hex: string): { own: string[]; highlight: string | null } {
  const removed = isHex(current) && current.toLowerCase() === hex;
  return { own: own.filter((c) => c !== hex), highlight: removed ? COLOURS[0].value : null };
}

/** A picked colour: a named colour's code sets its name; any other is added to the end of the user's colours. */
export function pickColour(own: string[], picked: string): { own: string[]; highlight: string } {
  const hex = picked.toLowerCase();
  const named = COLOURS.find((c) => c.hex === hex);
  if (named) return { own, highlight: named.value };
  return { own: [...own.filter((c) => c !== hex), hex].slice(-OWN_COLOURS_KEPT), highlight: hex };
}

export interface Hsv {
  /** 0 to just under 360. */
  h: number;
  s: number;
  v: number;
}

export function hexToHsv(hex: string): Hsv {
  const valid = isHex(hex) ? hex : PICKER_START;
  const [r, g, b] = [1, 3, 5].map((i) => parseInt(valid.slice(i, i + 2), 16) / 255);
  const max = Math.max(r, g, b);
  const d = max - Math.min(r, g, b);
  let h = 0;
  if (d > 0) {
    if (max === r) h = 60 * (((g - b) / d) % 6);
    else if (max === g) h = 60 * ((b - r) / d + 2);
    else h = 60 * ((r - g) / d + 4);
  }
  if (h < 0) h += 360;
  return { h, s: max === 0 ? 0 : d / max, v: max };
}

export function hsvToHex({ h, s, v }: Hsv): string {
  const c = v * s;
  const hh = (((h % 360) + 360) % 360) / 60;
  const x = c * (1 - Math.abs((hh % 2) - 1));
  const [r, g, b] = hh < 1 ? [c, x, 0] : hh < 2 ? [x, c, 0] : hh < 3 ? [0, c, x] : hh < 4 ? [0, x, c] : hh < 5 ? [x, 0, c] : [c, 0, x];
  const m = v - c;
  return "#" + [r, g, b].map((n) => Math.round((n + m) * 255).toString(16).padStart(2, "0")).join("");
}

/** The hex field's text as the user types it: "#" added when missing, at most 7 characters. */
export function hexFieldText(typed: string): string {
  const t = typed.trim();
  return (t.startsWith("#") ? t : "#" + t).slice(0, 7);
}

export const clamp = (v: number, lo: number, hi: number) => Math.min(hi, Math.max(lo, v));

/** The hue after an arrow key: 4 degrees, or 20 with Shift, kept within 0 to just under 360. */
export function stepHue(h: number, direction: number, shift: boolean): number {
  return clamp(h + direction * (shift ? 20 : 4), 0, 359.99);
}

/** A share of the shade square after an arrow key: 0.02, or 0.1 with Shift. */
export function stepShade(value: number, direction: number, shift: boolean): number {
  return clamp(value + direction * (shift ? 0.1 : 0.02), 0, 1);
}

export const PICKER_WIDTH = 236;
const GAP = 8;

/** The picker's place: below its button (above when it would not fit), centred on it, 8 px inside the window. */
export function pickerPlace(button: { left: number; top: number; width: number; height: number }, height: number, win: { width: number; height: number }) {
  const below = button.top + button.height + GAP;
  const top = below + height + GAP <= win.height ? below : Math.max(GAP, button.top - GAP - height);
  const centred = button.left + button.width / 2 - PICKER_WIDTH / 2;
  const left = clamp(centred, GAP, Math.max(GAP, win.width - PICKER_WIDTH - GAP));
  return { left, top };
}

// The one key-case rule between the page and the native side. Answers arrive with
// snake_case keys and are read in camelCase: each underscore followed by a lower-case
// ASCII letter goes and the letter is upper-cased, at every depth. A few records (the
// advanced settings, clip styles, brand kits) go out with their top-level keys in
// snake_case. Converted keys are remembered module-wide: the same few names come in every row
// of a long answer, and the rule is pure.
export function camelKey(key: string): string {
  if (!key.includes("_")) return key;
  let camel = camelKeys.get(key);
  if (camel === undefined) {
    camel = key.replace(/_([a-z])/g, (_, c: string) => c.toUpperCase());
    // Record keys repeat in every row of a long answer; keys that are data (a map's) may not.
    if (camelKeys.size >= CAMEL_KEYS_KEPT) camelKeys.clear();
    camelKeys.set(key, camel);
  }
  return camel;
}

const CAMEL_KEYS_KEPT = 4096;
const camelKeys = new Map<string, string>();

// Plain loops: a long answer (thousands of rows) is converted while the page waits, often
// before the engine has warmed to it, and these stay quick when cold where entries() does not.
export function toCamel<T = unknown>(value: unknown): T {
  if (value === null || typeof value !== "object") return value as T;
  if (Array.isArray(value)) {
    const list = new Array<unknown>(value.length);
    for (let i = 0; i < value.length; i++) list[i] = toCamel(value[i]);
    return list as T;
  }
  const record = value as Record<string, unknown>;
  const out: Record<string, unknown> = {};
  for (const k in record) {
    if (!Object.prototype.hasOwnProperty.call(record, k)) continue;
    const inner = toCamel(record[k]);
    // A key that is data may be "__proto__": kept as a key, not taken as the record's prototype.
    if (k === "__proto__") Object.defineProperty(out, k, { value: inner, enumerable: true, writable: true, configurable: true });
    else out[camelKey(k)] = inner;
  }
  return out as T;
}

export function snakeKey(key: string): string {
  return key.replace(/[A-Z]/g, (letter) => "_" + letter.toLowerCase());
}

/** Turns the top-level keys of an outgoing record to snake_case; nested values stay. */
export function snakeTop(value: object): Record<string, unknown> {
  const out: Record<string, unknown> = {};
  for (const [key, inner] of Object.entries(value)) out[snakeKey(key)] = inner;
  return out;
}

type Lower = "a" | "b" | "c" | "d" | "e" | "f" | "g" | "h" | "i" | "j" | "k" | "l" | "m" | "n" | "o" | "p" | "q" | "r" | "s" | "t" | "u" | "v" | "w" | "x" | "y" | "z";

/** camelKey, for the types: "clip_style" is "clipStyle". */
export type CamelKey<S extends string> = S extends `${infer Head}_${infer C}${infer Rest}`
  ? C extends Lower
    ? `${Head}${Uppercase<C>}${CamelKey<Rest>}`
    : `${Head}_${CamelKey<`${C}${Rest}`>}`
  : S;

/** toCamel, for the types: every key at every depth in camelCase. */
export type Camelized<T> = T extends readonly unknown[]
  ? { [I in keyof T]: Camelized<T[I]> }
  : T extends object
    ? { [K in keyof T as K extends string ? CamelKey<K> : K]: Camelized<T[K]> }
    : T;

/** A record (or each record of a list) as the page writes one that snakeTop sends. */
export type CamelTop<T> = T extends readonly (infer E)[]
  ? CamelTop<E>[]
  : T extends object
    ? { [K in keyof T as K extends string ? CamelKey<K> : K]: T[K] }
    : T;

// Result keys arrive in snake_case; the interface reads them in camelCase. Each underscore
// followed by a lower-case ASCII letter goes and the letter is upper-cased, at every depth.
export function camelKey(key: string): string {
  return key.replace(/_([a-z])/g, (_, c: string) => c.toUpperCase());
}

export function toCamel<T = unknown>(value: unknown): T {
  if (Array.isArray(value)) return value.map((v) => toCamel(v)) as T;
  if (value === null || typeof value !== 'object') return value as T;
  const out: Record<string, unknown> = {};
  for (const [k, v] of Object.entries(value as Record<string, unknown>)) out[camelKey(k)] = toCamel(v);
  return out as T;
}

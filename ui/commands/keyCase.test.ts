import { describe, expect, it } from 'vitest';
import { camelKey, toCamel } from './keyCase';

describe('toCamel', () => {
  it('turns keys at every depth and leaves other values alone', () => {
    expect(toCamel({ file_hash: 'a', runs: [{ run_id: 1, t_s: 2 }], n: null })).toEqual({
      fileHash: 'a',
      runs: [{ runId: 1, tS: 2 }],
      n: null,
    });
    expect(toCamel('file_hash')).toBe('file_hash');
  });

  it('keeps a "__proto__" key of a map as a key', () => {
    const out = toCamel<Record<string, unknown>>(JSON.parse('{"by_name": {"__proto__": {"polluted": 1}, "ann_b": 2}}'));
    expect(Object.keys(out.byName as object)).toEqual(['__proto__', 'annB']);
    expect(Object.getPrototypeOf(out.byName)).toBe(Object.prototype);
    expect(({} as Record<string, unknown>).polluted).toBeUndefined();
  });

  it.each([
    ['x_1', 'x_1'],
    ['a__b', 'a_B'],
    ['A_B', 'A_B'],
    ['start_s', 'startS'],
  ])('%s becomes %s', (key, want) => {
    expect(camelKey(key)).toBe(want);
  });
});

import { afterEach, describe, expect, it, vi } from 'vitest';
import { detectDesk } from './desk';

afterEach(() => vi.unstubAllGlobals());

describe('desk', () => {
  it('ov-platform overrides the desk only with a known value', () => {
    const values = new Map<string, string>();
    vi.stubGlobal('localStorage', { getItem: (k: string) => values.get(k) ?? null, setItem: () => {}, removeItem: () => {} });
    values.set('ov-platform', 'win');
    expect(detectDesk()).toBe('win');
    values.set('ov-platform', 'amiga');
    expect(detectDesk()).toBe('mac');
  });
});

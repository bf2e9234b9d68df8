import { describe, expect, it, vi } from 'vitest';
import { loadPaneFaces, paneFaces } from './paneFaces';

describe('loadPaneFaces', () => {
  it('asks for the heading face and leaves a failed load to the fallback', async () => {
    const load = vi.fn((face: string) => (face.includes('Bricolage') ? Promise.reject(new Error('no file')) : Promise.resolve([])));
    expect(() => loadPaneFaces({ load } as Pick<FontFaceSet, 'load'>)).not.toThrow();
    expect(load.mock.calls.map((c) => c[0])).toEqual(paneFaces);
    await Promise.resolve();
  });

  it('does nothing without a font set', () => {
    expect(() => loadPaneFaces(undefined)).not.toThrow();
  });
});

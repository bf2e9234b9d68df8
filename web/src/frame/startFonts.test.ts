import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { startFacesIn } from './startFonts';

describe('startFacesIn', () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());

  // When the first render may go, for faces that load, fail or never come.
  it.each([
    ['every face loads', () => Promise.resolve([] as FontFace[]), 0],
    ['a face fails to load', () => Promise.reject(new Error('bad font')), 0],
    ['a face never loads', () => new Promise<FontFace[]>(() => {}), 150],
  ])('%s: settles after %#', async (_name, load, settlesAt) => {
    let settled = false;
    void startFacesIn({ load }, ['14px A', '12px B'], 150).then(() => (settled = true));
    if (settlesAt > 0) {
      await vi.advanceTimersByTimeAsync(settlesAt - 1);
      expect(settled).toBe(false);
    }
    await vi.advanceTimersByTimeAsync(1);
    expect(settled).toBe(true);
  });

  it('asks for each face', async () => {
    const load = vi.fn((_face: string) => Promise.resolve([] as FontFace[]));
    await startFacesIn({ load }, ['14px A', '12px B'], 150);
    expect(load.mock.calls.map(([face]) => face)).toEqual(['14px A', '12px B']);
  });

  it('settles at once without a font set', async () => {
    await expect(startFacesIn(undefined)).resolves.toBeUndefined();
  });
});

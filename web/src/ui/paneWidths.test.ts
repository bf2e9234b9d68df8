import { describe, expect, it } from 'vitest';
import { fitWidths, loadWidths, readingMin } from './paneWidths';

describe('pane widths', () => {
  it('takes stored widths clamped, and falls back on the start widths', () => {
    expect(loadWidths({ rail: 10.4, list: 9999 })).toEqual({ rail: 180, list: 640 });
    expect(loadWidths({ rail: 'wide', list: Number.NaN })).toEqual({ rail: 228, list: 372 });
    expect(loadWidths(null)).toEqual({ rail: 228, list: 372 });
  });

  it.each([
    // window, chosen, shown
    [1280, { rail: 228, list: 372 }, { rail: 228, list: 372 }],
    [1000, { rail: 228, list: 372 }, { rail: 228, list: 352 }],
    [900, { rail: 228, list: 372 }, { rail: 200, list: 280 }],
    [900, { rail: 420, list: 640 }, { rail: 200, list: 280 }],
    [700, { rail: 228, list: 372 }, { rail: 180, list: 280 }],
  ])('in a window %i wide fits %o as %o', (window, chosen, shown) => {
    const fitted = fitWidths(window, chosen);
    expect(fitted).toEqual(shown);
    if (window >= 180 + 280 + readingMin) expect(window - fitted.rail - fitted.list).toBeGreaterThanOrEqual(readingMin);
  });
});

import { describe, expect, it } from 'vitest';
import { renderSize } from './pdfRender';

describe('renderSize', () => {
  it.each([
    // A big page on a dense screen is held to the budget; a small one gets the full ratio.
    [{ width: 800, height: 1131 }, 800, 3, 2.97],
    [{ width: 400, height: 565 }, 400, 2, 2],
    [{ width: 612, height: 792 }, 306, 0, 1],
  ])('%o at %d CSS px and ratio %d draws at ratio %d', (page, css, ratio, expected) => {
    const size = renderSize(page, css, ratio);
    expect(size.deviceScale).toBeCloseTo(expected, 2);
    expect(size.width * size.height).toBeLessThanOrEqual(8_000_000);
    expect(size.cssWidth).toBe(css);
  });
});

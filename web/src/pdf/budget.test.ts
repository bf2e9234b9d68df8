import { describe, expect, it } from 'vitest';
import { drawSize, pixelBudget } from './budget';

describe('drawSize', () => {
  it.each([
    // page at scale 1, CSS width, device ratio → canvas and CSS sizes
    [{ width: 612, height: 792 }, 860, 1, 860, 1112, 860, 1112],
    [{ width: 612, height: 792 }, 860, 2, 1720, 2225, 860, 1112],
    // A dense screen is held to the budget: the ratio shrinks, the CSS size does not.
    [{ width: 612, height: 792 }, 860, 4, 2486, 3217, 860, 1112],
    // A missing or bad ratio counts as 1.
    [{ width: 100, height: 100 }, 240, 0, 240, 240, 240, 240],
    [{ width: 100, height: 100 }, 240, undefined, 240, 240, 240, 240],
  ])('%o at %d px, ratio %s', (page, css, ratio, cw, ch, w, h) => {
    const size = drawSize(page, css, ratio);
    expect([size.canvasWidth, size.canvasHeight, size.cssWidth, size.cssHeight]).toEqual([cw, ch, w, h]);
    expect(size.canvasWidth * size.canvasHeight).toBeLessThanOrEqual(pixelBudget);
  });

  it('never gives an empty canvas', () => {
    const size = drawSize({ width: 10_000, height: 10_000_000 }, 1, 1);
    expect(size.canvasWidth).toBeGreaterThanOrEqual(1);
    expect(size.canvasHeight).toBeGreaterThanOrEqual(1);
  });
});

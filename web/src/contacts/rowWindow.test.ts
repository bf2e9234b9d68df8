import { describe, expect, it } from 'vitest';
import { rowWindow } from './rowWindow';

describe('the rows on screen', () => {
  it.each([
    // scrollTop, viewport, listTop, count → start, end
    [0, 1000, 300, 2000, 0, 17],
    [5200, 1000, 300, 2000, 91, 117],
    [0, 1000, 300, 10, 0, 10],
    [200_000, 1000, 300, 2000, 2000, 2000],
  ])('scrolled to %d in %d with the list at %d of %d rows draws %d to %d', (top, viewport, listTop, count, start, end) => {
    expect(rowWindow(top, viewport, listTop, count)).toEqual({ start, end });
  });
});

import { describe, expect, it } from 'vitest';
import type { DisplayRow } from './grouping';
import { RowHeights, estimateRowHeight, wholeInView } from './useRowWindow';

const conversation = { threadCount: 3, outgoing: false } as DisplayRow;
const single = { threadCount: 1, outgoing: false } as DisplayRow;

describe('row height estimates', () => {
  it('estimates each kind of row at its most common measured height, and by density before any', () => {
    const heights = new RowHeights();
    expect(heights.estimate(conversation, false, 'inbox')).toBe(estimateRowHeight(conversation, false, 'inbox'));
    heights.note(true, false, 90);
    heights.note(false, false, 77);
    heights.note(false, false, 77);
    // One taller row (a status chip) does not move the estimate of the rest.
    heights.note(false, false, 95);
    expect(heights.estimate(conversation, false, 'inbox')).toBe(90);
    expect(heights.estimate(single, false, 'inbox')).toBe(77);
    // Outside the inbox a conversation is not stacked; compact rows are their own kind.
    expect(heights.estimate(conversation, false, 'archive')).toBe(77);
    expect(heights.estimate(single, true, 'inbox')).toBe(estimateRowHeight(single, true, 'inbox'));
    // Once the fonts have loaded every row measures anew: the new height takes over.
    for (let i = 0; i < 3; i++) heights.note(false, false, 80);
    expect(heights.estimate(single, false, 'inbox')).toBe(80);
  });
});

describe('a row wholly in view', () => {
  it.each([
    ['inside the view', { start: 200, end: 276 }, 100, 600, true],
    ['touching both edges', { start: 100, end: 700 }, 100, 600, true],
    ['cut at the top', { start: 90, end: 166 }, 100, 600, false],
    ['cut at the bottom', { start: 650, end: 726 }, 100, 600, false],
    ['below the view', { start: 900, end: 976 }, 100, 600, false],
    ['not laid out yet', undefined, 100, 600, false],
    ['the view not measured yet', { start: 0, end: 76 }, null, undefined, false],
  ] as const)('%s', (_, row, offset, height, expected) => {
    expect(wholeInView(row, offset, height)).toBe(expected);
  });
});

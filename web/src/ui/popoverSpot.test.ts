import { describe, expect, it } from 'vitest';
import { popoverSpot } from './popoverSpot';

const view = { width: 900, height: 600 };
const size = { width: 320, height: 200 };
const button = (left: number, top: number) => ({ left, right: left + 30, top, bottom: top + 30 });

describe('popoverSpot', () => {
  it('keeps the menu inside the window on every side', () => {
    const cases: [ReturnType<typeof button>, 'right' | 'left', 'below' | 'above', { left: number; top: number }][] = [
      [button(500, 400), 'right', 'above', { left: 210, top: 194 }], // room: right-aligned, above
      [button(40, 400), 'right', 'above', { left: 8, top: 194 }], // near the left edge: moved in, not cut
      [button(850, 100), 'left', 'below', { left: 572, top: 136 }], // near the right edge
      [button(500, 60), 'right', 'above', { left: 210, top: 96 }], // no room above: below instead
      [button(500, 560), 'right', 'below', { left: 210, top: 354 }], // no room below: above instead
    ];
    for (const [anchor, side, placement, want] of cases) expect(popoverSpot(anchor, size, view, side, placement)).toEqual(want);
  });

  it('pins a menu taller than the window to its top edge', () => {
    expect(popoverSpot(button(500, 300), { width: 320, height: 700 }, view, 'right', 'above').top).toBe(8);
  });
});

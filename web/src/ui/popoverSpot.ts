// Where a menu or popover drawn over the window goes beside its button.
const EDGE = 8;

/**
 * Where a popover of `size` goes beside `anchor`, inside the window: on the
 * asked side and above or below as asked, flipped when there is no room,
 * then moved in from any edge it would still cross.
 */
export function popoverSpot(anchor: { left: number; right: number; top: number; bottom: number }, size: { width: number; height: number },
  view: { width: number; height: number }, side: 'right' | 'left', placement: 'below' | 'above', gap = 6): { left: number; top: number } {
  let left = side === 'right' ? anchor.right - size.width : anchor.left;
  left = Math.max(EDGE, Math.min(left, view.width - size.width - EDGE));
  const above = anchor.top - gap - size.height;
  const below = anchor.bottom + gap;
  const fitsAbove = above >= EDGE;
  const fitsBelow = below + size.height <= view.height - EDGE;
  let top = placement === 'above' ? (fitsAbove || !fitsBelow ? above : below) : (fitsBelow || !fitsAbove ? below : above);
  top = Math.max(EDGE, Math.min(top, view.height - size.height - EDGE));
  return { left: Math.round(left), top: Math.round(top) };
}

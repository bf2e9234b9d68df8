// Whether elements may animate: only with element animation offered and no
// request for reduced motion. Slides take 260 ms on fixed curves.
export const slideMs = 260;
export const easeIn = 'cubic-bezier(.2,.8,.2,1)';
export const easeOut = 'cubic-bezier(.4,0,1,1)';

export function motionAllowed(): boolean {
  if (typeof window === 'undefined' || typeof Element === 'undefined') return false;
  if (typeof Element.prototype.animate !== 'function') return false;
  return !window.matchMedia?.('(prefers-reduced-motion: reduce)').matches;
}

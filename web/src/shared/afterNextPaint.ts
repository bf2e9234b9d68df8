// The moment after the next frame has been painted: a frame callback, then a
// task, since the callback itself runs before that frame's paint.

/** Settles once the next frame has been painted; at once where no frames are drawn. */
export function afterNextPaint(): Promise<void> {
  if (typeof requestAnimationFrame !== 'function') return Promise.resolve();
  return new Promise((resolve) => requestAnimationFrame(() => setTimeout(resolve, 0)));
}

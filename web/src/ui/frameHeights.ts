// The height each message body last reported, by its caller's key (the
// message and whether its pictures are shown). A body shown again starts at
// that height, so the frame's box is right from the first layout: the pane is
// not laid out and painted again when the frame's report comes, and nothing
// below the body jumps. A body never shown starts at the default; a window of
// another width is put right by the frame's own report.
export const defaultFrameHeight = 120;

/** How many bodies are remembered: the last ones opened, the oldest dropped first. */
export const mostRemembered = 200;

const heights = new Map<string, number>();

export function rememberedHeight(key: string | undefined): number {
  return (key !== undefined && heights.get(key)) || defaultFrameHeight;
}

export function rememberHeight(key: string | undefined, px: number): void {
  if (key === undefined) return;
  // Set again at the end, so that the bodies read most lately are the ones kept.
  heights.delete(key);
  heights.set(key, px);
  if (heights.size > mostRemembered) heights.delete(heights.keys().next().value as string);
}

export function forgetHeights(): void {
  heights.clear();
}

// The reading pane's heading face, loaded once the list is drawn.
//
// The inbox shows no text in the display face, so the first message opened
// after a start asked for it: the heading was laid out in a fallback face,
// and the face's file was read and decoded while the pane was being drawn,
// the heading then laid out and painted again in it. In the desktop window
// that first open took four times as long as opening the message again.

/** The faces an open message shows that the inbox does not: its subject's heading. */
export const paneFaces = ['700 21px "Bricolage Grotesque"'];

/** Asks `fonts` for each face in `faces`; a face that fails to load is left to the fallback, as before. */
export function loadPaneFaces(fonts: Pick<FontFaceSet, 'load'> | undefined, faces: readonly string[] = paneFaces): void {
  if (!fonts) return;
  for (const face of faces) void fonts.load(face).catch(() => []);
}

/** Runs `work` once the page is idle (or on the next task where there is no idle callback). */
export function whenIdle(work: () => void): () => void {
  if (typeof requestIdleCallback === 'function') {
    const id = requestIdleCallback(work, { timeout: 1000 });
    return () => cancelIdleCallback(id);
  }
  const id = setTimeout(work, 0);
  return () => clearTimeout(id);
}

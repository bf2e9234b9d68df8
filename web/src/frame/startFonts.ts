// The interface's own text faces, in before the first frame is laid out.
//
// The faces load from the app's own files, yet not in time for the first
// layout: the window was then laid out with the system's fallback faces
// (each one a font-matching round trip, about twice the cost of the same
// layout with our faces), and laid out and painted again when ours came a
// moment later. The frame's first render waits for them, a short while at
// most, so a face that is slow or fails never holds the window back.

import { settledWithin } from './startWait';

/** The faces the signed-in frame shows at once: body text and the figures in the rails. */
export const startFaces = ['14px Inter', '12px "JetBrains Mono"'];

/** How long the first render may wait for the faces. */
export const startFacesWaitMs = 150;

/**
 * Settles when every face in `faces` has loaded or failed, or after `waitMs`,
 * whichever comes first; never rejects. Without a font set (a page without
 * the font loading interface) it settles at once.
 */
export function startFacesIn(
  fonts: Pick<FontFaceSet, 'load'> | undefined,
  faces: readonly string[] = startFaces,
  waitMs: number = startFacesWaitMs,
): Promise<void> {
  if (!fonts) return Promise.resolve();
  return settledWithin(Promise.all(faces.map((face) => fonts.load(face).catch(() => []))), waitMs);
}

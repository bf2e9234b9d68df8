// The first frame that shows a screen (the first-run tour, the sign-in screen
// or the main frame) rather than the blank page the start queries leave. The
// shell times its start by it and takes its first picture then: it awaits
// `window.__ovFirstScreen`, set before the page's load finishes, which settles
// once that frame has been painted. The tour is a chunk of its own and the
// first render waits for the faces, so the page's load finishing says nothing
// about what is on the screen.
import { useEffect } from 'react';
import { afterNextPaint } from '../shared/afterNextPaint';

declare global {
  interface Window {
    __ovFirstScreen?: Promise<void>;
  }
}

let shown: (() => void) | null = null;
const firstScreen = new Promise<void>((resolve) => {
  shown = resolve;
});

/** Puts the promise where the shell looks for it. */
export function installFirstScreenSignal(target: Window = window): void {
  target.__ovFirstScreen = firstScreen;
}

/**
 * A screen has been rendered: the promise settles once its frame is painted (the first call only).
 * One frame more than that: WebKitGTK runs the frame callback and the task after it before the
 * first frame reaches the window, and a picture taken then showed the bare background.
 */
export function screenShown(): void {
  const settle = shown;
  shown = null;
  if (settle) void afterNextPaint().then(afterNextPaint).then(settle);
}

/** Reports the calling screen once it is on the page. */
export function useScreenShown(): void {
  useEffect(screenShown, []);
}

// The first frame that shows a screen (the first-run tour, the sign-in screen
// or the main frame) rather than the blank page the start queries leave. The
// shell times its start by it and takes its first picture then: it awaits
// `window.__ovFirstScreen`, set before the page's load event, which settles
// once that frame and the page's first contentful paint are behind it. The
// tour is a chunk of its own and the first render waits for the faces, so the
// page's load finishing says nothing about what is on the screen.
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
 * The page's first contentful paint, as WebKit records it (at once where paints are not timed):
 * before it, WebKit may not yet have drawn anything of the page, and a picture taken then can show
 * only the bare background.
 */
function contentfulPaint(): Promise<void> {
  const Observer = globalThis.PerformanceObserver;
  if (!Observer?.supportedEntryTypes?.includes('paint')) return Promise.resolve();
  return new Promise((resolve) => {
    const observer = new Observer((list) => {
      if (!list.getEntriesByName('first-contentful-paint').length) return;
      observer.disconnect();
      resolve();
    });
    // Buffered: an earlier paint is handed over at once.
    observer.observe({ type: 'paint', buffered: true });
  });
}

/**
 * A screen has been rendered: the promise settles once its first frame and the page's first
 * contentful paint are behind it, and one frame more (the first call only). WebKitGTK runs the frame
 * callback and the task after it before that frame reaches the window.
 */
export function screenShown(): void {
  const settle = shown;
  shown = null;
  if (settle) void afterNextPaint().then(() => contentfulPaint()).then(afterNextPaint).then(settle);
}

/** Reports the calling screen once it is on the page. */
export function useScreenShown(): void {
  useEffect(screenShown, []);
}

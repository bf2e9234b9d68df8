// A field of the draft as it stood at the last painted frame: what follows the text (a person's
// preview) draws in the frame after the key's own, so the key repaints like a plain field and
// the preview is one frame behind at most.
import { useEffect, useState } from 'react';
import type { DraftField, DraftStore } from './draftText';

export function useDraftAfterPaint(store: DraftStore, field: DraftField): string {
  const [text, setText] = useState(() => store.texts()[field]);
  useEffect(() => {
    let frame = 0;
    let timer: ReturnType<typeof setTimeout> | undefined;
    // A task posted from a frame's callback runs after that frame is painted; many keys before it make one draw.
    const follow = () => {
      if (frame || timer !== undefined) return;
      frame = requestAnimationFrame(() => {
        frame = 0;
        timer = setTimeout(() => {
          timer = undefined;
          setText(store.texts()[field]);
        }, 0);
      });
    };
    const stop = store.subscribe(follow);
    follow(); // a change between the first draw and this subscription
    return () => {
      stop();
      cancelAnimationFrame(frame);
      clearTimeout(timer);
    };
  }, [store, field]);
  return text;
}

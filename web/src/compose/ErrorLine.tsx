// The compose form's error line, scrolled into view when it appears.
import { useEffect, useRef, useState } from 'react';
import styles from './ErrorLine.module.css';

// The alert region is in the page before anything is said in it, so a screen
// reader announces the text when it arrives; `id` lets a field name it as its error.
// The text is written a frame after the region is drawn: an error the form opens
// with (a refused send reopening its draft) then arrives in a region already there
// instead of coming in with it, already filled.
export function ErrorLine({ text, id }: { text: string | null; id?: string }) {
  const box = useRef<HTMLDivElement>(null);
  const [said, setSaid] = useState<string | null>(null);
  useEffect(() => {
    const frame = requestAnimationFrame(() => setSaid(text));
    return () => cancelAnimationFrame(frame);
  }, [text]);
  useEffect(() => {
    if (said) box.current?.scrollIntoView?.({ block: 'nearest' });
  }, [said]);
  return (
    <div ref={box} role="alert" id={id}>
      {said ? <div className={styles.composeError} data-testid="compose-error">{said}</div> : null}
    </div>
  );
}

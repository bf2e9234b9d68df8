// The compose form's error line, scrolled into view when it appears.
import { useEffect, useRef } from 'react';
import styles from './ErrorLine.module.css';

// The alert region is in the page before anything is said in it, so a screen
// reader announces the text when it arrives; `id` lets a field name it as its error.
export function ErrorLine({ text, id }: { text: string | null; id?: string }) {
  const box = useRef<HTMLDivElement>(null);
  useEffect(() => {
    if (text) box.current?.scrollIntoView?.({ block: 'nearest' });
  }, [text]);
  return (
    <div ref={box} role="alert" id={id}>
      {text ? <div className={styles.composeError} data-testid="compose-error">{text}</div> : null}
    </div>
  );
}

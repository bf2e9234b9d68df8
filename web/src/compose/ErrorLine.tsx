// The compose form's error line, scrolled into view when it appears.
import { useEffect, useRef } from 'react';
import styles from './ErrorLine.module.css';

export function ErrorLine({ text }: { text: string | null }) {
  const box = useRef<HTMLDivElement>(null);
  useEffect(() => {
    if (text) box.current?.scrollIntoView?.({ block: 'nearest' });
  }, [text]);
  if (!text) return null;
  return (
    <div className={styles.composeError} ref={box} role="alert" data-testid="compose-error">
      {text}
    </div>
  );
}

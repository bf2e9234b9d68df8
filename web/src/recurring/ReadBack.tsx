// The sentence that reads the send back; each value jumps to its field.
import { Fragment } from 'react';
import styles from './ReadBack.module.css';

export interface ReadBackPart {
  /** Plain words between the values. */
  words?: string;
  value?: string;
  muted?: boolean;
  onClick?: () => void;
}

export function ReadBack({ parts }: { parts: ReadBackPart[] }) {
  return (
    <p className={styles.sentence} data-testid="recurring-sentence">
      {parts.map((p, i) => (
        <Fragment key={i}>
          {i > 0 ? ' ' : null}
          {p.words !== undefined ? (
            p.words
          ) : (
            <button type="button" className={`${styles.part} ${p.muted ? styles.muted : ''}`} onClick={p.onClick}>{p.value}</button>
          )}
        </Fragment>
      ))}
    </p>
  );
}

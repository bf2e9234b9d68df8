// The tile with the name "ornevo" beside it.
import type { CSSProperties, ReactNode } from 'react';
import { AppTile } from './AppTile';
import styles from './Wordmark.module.css';

export function Wordmark({ size = 30, wordSize = 16, subtitle, style }: { size?: number; wordSize?: number; subtitle?: ReactNode; style?: CSSProperties }) {
  return (
    <div className={styles.mark} style={style}>
      <AppTile size={size} />
      <div>
        <div className={styles.word} style={{ fontSize: wordSize }}>ornevo</div>
        {subtitle ? <div className={styles.subtitle}>{subtitle}</div> : null}
      </div>
    </div>
  );
}

// The application's tile: the envelope ring on the accent square.
import type { CSSProperties } from 'react';
import styles from './AppTile.module.css';

export function AppTile({ size = 30, style, title = 'Ornevo' }: { size?: number; style?: CSSProperties; title?: string }) {
  return (
    <svg role="img" aria-label={title} width={size} height={size} viewBox="0 0 64 64" className={styles.tile} style={style}>
      <defs>
        <filter id="ov-tile-shadow" x="-20%" y="-20%" width="140%" height="140%">
          <feDropShadow dx="0" dy="2" stdDeviation="2" floodColor="#0b4a6b" floodOpacity="0.35" />
        </filter>
      </defs>
      <rect width="64" height="64" rx="15" fill="var(--c-accent)" />
      <g filter="url(#ov-tile-shadow)" fill="none" stroke="#fff" strokeWidth="5.5" strokeLinecap="round" strokeLinejoin="round">
        <circle cx="32" cy="32" r="14" />
        <path d="M18 32l14 9 14-9" />
      </g>
    </svg>
  );
}

// A company's square mark: its logo on white, or its mono letters on its colour
// (white letters, black on a colour too light for white to read).
import { useState } from 'react';
import { textOnColour } from '../../shared/textOnColour';
import styles from './CompanyMark.module.css';

export function CompanyMark({ color, mono, size, logoUrl }: { color: string; mono: string; size: number; logoUrl?: string | null }) {
  const [failed, setFailed] = useState<string | null>(null);
  const radius = size >= 40 ? 11 : size >= 26 ? 7 : 5;
  const logo = logoUrl && failed !== logoUrl ? logoUrl : null;
  if (logo) {
    const pad = Math.max(1, Math.round(size * 0.1));
    return <img className={styles.logo} src={logo} alt="" onError={() => setFailed(logo)} style={{ width: size, height: size, borderRadius: radius, padding: pad }} />;
  }
  return (
    <span className={styles.mark} aria-hidden="true" style={{ width: size, height: size, borderRadius: radius, background: color, color: textOnColour(color), fontSize: Math.round(size * 0.42) }}>{mono}</span>
  );
}

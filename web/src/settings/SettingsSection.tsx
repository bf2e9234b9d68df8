// A titled group of settings.
import { type ReactNode } from 'react';
import styles from './SettingsSection.module.css';

export function SettingsSection({ title, children }: { title?: string; children: ReactNode }) {
  return (
    <section className={`ov-settings-section ${styles.section}`}>
      {title ? <h3 className={styles.title}>{title}</h3> : null}
      {children}
    </section>
  );
}

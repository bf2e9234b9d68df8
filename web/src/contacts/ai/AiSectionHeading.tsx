// A small-capitals heading inside the assistant picker.
import type { ReactNode } from 'react';
import styles from './AiSectionHeading.module.css';

export function AiSectionHeading({ children }: { children: ReactNode }) {
  return <div className={styles.heading}>{children}</div>;
}

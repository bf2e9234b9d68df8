// A labelled part of the builder that the read-back sentence can jump to.
import type { ReactNode, RefObject } from 'react';
import styles from './FormSection.module.css';

export function FormSection({ sectionRef, labelId, label, children }: { sectionRef?: RefObject<HTMLElement | null>; labelId: string; label: ReactNode; children: ReactNode }) {
  return (
    <section ref={sectionRef} className={styles.section} aria-labelledby={labelId}>
      <span id={labelId} className={styles.label}>{label}</span>
      {children}
    </section>
  );
}

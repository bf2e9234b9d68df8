// A titled section of the company page, with its note and hint.
import { type ReactNode } from 'react';
import styles from './CompanyPage.module.css';

export function Section({ title, testId, note, hint, children }: { title: string; testId: string; note?: string | null; hint?: string; children: ReactNode }) {
  return (
    <section className={styles.card} data-testid={testId} aria-label={title}>
      <div className={styles.cardHead}>
        <h2 className={styles.cardTitle}>{title}</h2>
        {note ? <span className={styles.cardNote} data-testid={`${testId}-note`}>{note}</span> : null}
      </div>
      {hint ? <p className={styles.hint}>{hint}</p> : null}
      {children}
    </section>
  );
}

// The frame of every research card, and a source reference linked to its page when it has one.
import type { ReactNode } from 'react';
import type { SourceRef } from './research';
import styles from './ResearchCards.module.css';

export function Source({ source }: { source?: SourceRef | null }) {
  if (!source?.label) return null;
  return source.url ? <a href={source.url} target="_blank" rel="noreferrer" className={styles.source}>{source.label}</a> : <span className={styles.source}>{source.label}</span>;
}

export function ResearchCard({ title, testId, hint, children }: { title: string; testId: string; hint?: string; children: ReactNode }) {
  return (
    <section className={styles.card} data-testid={testId} aria-label={title}>
      <h2 className={styles.title}>{title}</h2>
      {hint ? <p className={styles.hint}>{hint}</p> : null}
      {children}
    </section>
  );
}

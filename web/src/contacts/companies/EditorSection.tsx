// One titled group of the company editor's form, with the error the service sent about the group.
import type { ReactNode } from 'react';
import styles from './CompanyEditor.module.css';

export function EditorSection({ title, error, children }: { title: string; error?: string | null; children: ReactNode }) {
  return (
    <fieldset className={styles.section}>
      <legend className={styles.sectionTitle}>{title}</legend>
      {error ? <p className={styles.error}>{error}</p> : null}
      {children}
    </fieldset>
  );
}

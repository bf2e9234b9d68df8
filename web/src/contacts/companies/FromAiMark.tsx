// The mark beside a field that Company AI filled in and the user has not saved yet.
import styles from './CompanyEditor.module.css';

export function FromAiMark({ shown }: { shown: boolean }) {
  return shown ? <span className={styles.fromAi} data-testid="company-field-from-ai" title="Filled in by Company AI. Check it, then Save profile.">from AI</span> : null;
}

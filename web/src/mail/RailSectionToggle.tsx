// A rail section's heading that folds it, with its count while folded.
import { Icon, cx } from '../ui';
import styles from './RailSectionToggle.module.css';

export function RailSectionToggle({ label, open, onToggle, toggleLabel, count }: { label: string; open: boolean; onToggle: () => void; toggleLabel: string; count?: number }) {
  return (
    <button type="button" className={`ornevo-nav-item ov-rail-item ${styles.sectionToggle}`} aria-expanded={open} aria-label={toggleLabel} onClick={onToggle}>
      <span className={styles.sectionLabel}>{label}</span>
      {/* The name holds the label it shows; the pill's bare figure is left out of it. */}
      {!open && count ? <span className={styles.pill} aria-hidden="true">{count}</span> : null}
      <Icon className={cx(styles.icon, styles.chevron, open && styles.chevronOpen)} name="chevD" size={12}  />
    </button>
  );
}

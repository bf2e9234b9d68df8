// A rail section's heading that folds it, with its count while folded.
import { Icon, cx } from '../ui';
import styles from './RailSectionToggle.module.css';

export function RailSectionToggle({ label, open, onToggle, toggleLabel, count }: { label: string; open: boolean; onToggle: () => void; toggleLabel: string; count?: number }) {
  return (
    <button type="button" className={`ornevo-nav-item ov-rail-item ${styles.sectionToggle}`} aria-expanded={open} aria-label={toggleLabel} onClick={onToggle}>
      <span className={styles.sectionLabel}>{label}</span>
      {/* The button is named by what it does ("Expand sandboxes"), which holds the label it shows. The
          pill's bare figure is drawn by the stylesheet from data-count, so it is no text of the button:
          a speech user says the label, and the name never has to carry a figure that changes. */}
      {!open && count ? <span className={styles.pill} aria-hidden="true" data-count={count} data-testid="rail-section-count" /> : null}
      <Icon className={cx(styles.icon, styles.chevron, open && styles.chevronOpen)} name="chevD" size={12}  />
    </button>
  );
}

// The banner for a short outcome: an error when its text starts with "!".
// Panes show it inside a FlashRegion, whose live regions announce it.
import { translate } from '../catalog/catalog';
import styles from './Flash.module.css';
import { IconButton } from './IconButton';
import { Icon } from './icons';

export function Flash({ text, onDismiss, action }: { text: string; onDismiss: () => void; action?: { label: string; run: () => void } }) {
  const error = text.startsWith('!');
  return (
    <div className={`ov-flash-in ${styles.flash}`} data-error={error || undefined} data-testid="flash">
      <Icon name={error ? 'close' : 'check'} size={15} className={styles.icon} />
      <span className={`ov-selectable ${styles.text}`}>{error ? text.slice(1) : text}</span>
      {action ? (
        <button type="button" onClick={action.run} className={styles.action}>
          {action.label}
        </button>
      ) : null}
      <IconButton icon="close" title={translate('action.dismiss')} onClick={onDismiss} size={14} box={28} />
    </div>
  );
}

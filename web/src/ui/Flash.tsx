// The banner for a short outcome: an error when its text starts with "!".
// The banner itself is silent: its words go to the page's live regions, which a
// screen reader is already watching when the banner appears.
import { useEffect } from 'react';
import { translate } from '../catalog/catalog';
import { announce } from './announcer';
import styles from './Flash.module.css';
import { IconButton } from './IconButton';
import { Icon } from './icons';

export function Flash({ text, onDismiss, action }: { text: string; onDismiss: () => void; action?: { label: string; run: () => void } }) {
  const error = text.startsWith('!');
  const words = error ? text.slice(1) : text;
  useEffect(() => announce(words, error ? 'alert' : 'status'), [words, error]);
  return (
    <div className={`ov-flash-in ${styles.flash}`} data-error={error || undefined} data-testid="flash">
      <Icon name={error ? 'close' : 'check'} size={15} className={styles.icon} />
      <span className={`ov-selectable ${styles.text}`}>{words}</span>
      {action ? (
        <button type="button" onClick={action.run} className={styles.action}>
          {action.label}
        </button>
      ) : null}
      <IconButton icon="close" title={translate('action.dismiss')} onClick={onDismiss} size={14} box={28} />
    </div>
  );
}

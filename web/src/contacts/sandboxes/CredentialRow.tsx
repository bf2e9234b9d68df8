// One labelled value of the integration tab: masked while it is a secret,
// copied whole.
import { useState } from 'react';
import { Icon } from '../../ui';
import { useCopied } from './useCopied';
import { maskSecret, type CredentialLine } from './sandbox';
import styles from './CredentialRow.module.css';

export function CredentialRow({ line }: { line: CredentialLine }) {
  const [shown, setShown] = useState(false);
  const [copied, copy] = useCopied();
  const key = line.label.toLowerCase();
  return (
    <div className={styles.row}>
      <span className={styles.label}>{line.label}</span>
      <span className={styles.value} data-mono={line.mono ? '' : undefined} data-testid={`cred-${key}`}>
        {line.secret && !shown ? maskSecret(line.value) : line.value}
      </span>
      {line.secret ? (
        <button type="button" className={styles.small} onClick={() => setShown(!shown)} data-testid={`cred-${key}-show`}>{shown ? 'Hide' : 'Show'}</button>
      ) : null}
      {line.copy ? (
        <button type="button" className={styles.copy} title={`Copy ${line.label}`} aria-label={`Copy ${line.label}`} onClick={() => copy(line.value)} data-testid={`cred-${key}-copy`}>
          <Icon name={copied ? 'check' : 'copy'} size={14} />
        </button>
      ) : null}
    </div>
  );
}

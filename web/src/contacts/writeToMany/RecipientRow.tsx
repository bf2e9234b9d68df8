// One person in Write to many's list of everyone: ticked to send or left out, their company, and
// their state (ready, or why they are skipped). A click previews their copy.
import { memo } from 'react';
import type { Recipient } from '../../workspace';
import { CompanyMark } from '../common';
import type { RecipientState } from './writeToMany';
import styles from './WriteToManyDialog.module.css';

export const RecipientRow = memo(function RecipientRow({ r, s, onPreview, onToggle }: { r: Recipient; s: RecipientState; onPreview: (id: string) => void; onToggle: (id: string) => void }) {
  const label = r.name || r.email;
  return (
    <li className={styles.recipient} data-recipient={r.email} data-state={s.state} onClick={() => onPreview(r.contactId)}>
      <input type="checkbox" aria-label={`Send to ${label}`} checked={r.sendable && s.state !== 'out'} disabled={!r.sendable}
        onClick={(e) => e.stopPropagation()} onChange={() => onToggle(r.contactId)} />
      {r.company ? <CompanyMark color={r.company.color} mono={r.company.mono} size={18} logoUrl={r.company.logoUrl} /> : <span className={styles.noMark} />}
      <span className={styles.who}><strong>{label}</strong>{` · ${r.company?.name ?? 'no company'}`}</span>
      <span className={styles.state} data-state={s.state} title={s.text}>{s.text}</span>
    </li>
  );
// A keystroke gives every person a new state object; a row is drawn again only when its own state reads differently.
}, (a, b) => a.r === b.r && a.s.state === b.s.state && a.s.text === b.s.text && a.onPreview === b.onPreview && a.onToggle === b.onToggle);

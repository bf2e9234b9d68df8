// Everyone Write to many goes to, each with their state; drawn again only when a state reads differently.
import { memo } from 'react';
import type { Recipient } from '../../workspace';
import { RecipientRow } from './RecipientRow';
import type { RecipientState } from './writeToMany';
import styles from './WriteToManyDialog.module.css';

export const RecipientList = memo(function RecipientList({ people, states, onPreview, onToggle }: { people: Recipient[]; states: RecipientState[]; onPreview: (id: string) => void; onToggle: (id: string) => void }) {
  return (
    <ul className={styles.recipients} data-testid="wtm-recipients">
      {people.map((r, i) => <RecipientRow key={r.contactId} r={r} s={states[i]} onPreview={onPreview} onToggle={onToggle} />)}
    </ul>
  );
});

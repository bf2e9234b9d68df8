// Closing a drawer, dialog or form that holds unsaved edits asks first. `requestClose` is what its
// ✕, Cancel, Escape and a click outside call: with nothing unsaved it closes at once; otherwise it
// asks, and a second Escape while it asks (taken by the question, the newest focus trap) keeps
// editing. `what` names the thing being edited in the question ("this contact").
import { useState, type ReactNode } from 'react';
import { DiscardChangesDialog } from './DiscardChangesDialog';

export function useDiscardGuard(dirty: boolean | (() => boolean), close: () => void, what: string): { requestClose: () => void; question: ReactNode } {
  const [asking, setAsking] = useState(false);
  const requestClose = () => {
    if (asking) setAsking(false);
    else if (typeof dirty === 'function' ? dirty() : dirty) setAsking(true);
    else close();
  };
  const question = asking ? (
    <DiscardChangesDialog what={what} onKeep={() => setAsking(false)} onDiscard={() => {
      setAsking(false);
      close();
    }} />
  ) : null;
  return { requestClose, question };
}

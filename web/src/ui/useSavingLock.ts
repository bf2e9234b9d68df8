// Whether a save is on its way, drawn from the event that sent it until its promise settles. A
// mutation's own pending state is drawn a task later, after a key pressed right after the save may
// already have landed in a field, so a form that takes no edits while saving is locked by this.
import { useCallback, useState } from 'react';

export function useSavingLock(): [boolean, <T>(save: Promise<T>) => Promise<T>] {
  const [saving, setSaving] = useState(false);
  const lockWhile = useCallback(<T>(save: Promise<T>): Promise<T> => {
    setSaving(true);
    // Settled either way the fields open again; a form the answer closed has gone by then.
    return save.finally(() => setSaving(false));
  }, []);
  return [saving, lockWhile];
}

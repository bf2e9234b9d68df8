// One person's copy of the subject or the body as it is being written. It follows the draft at a
// lower priority than the key that changed it, and draws only the person shown.
import { useDeferredValue, useMemo, useSyncExternalStore } from 'react';
import type { MergeValues } from '../../workspace/mergeFields';
import type { DraftField, DraftStore } from './draftText';
import { MergePreview } from './MergePreview';

export function DraftPreview({ store, field, values }: { store: DraftStore; field: DraftField; values: MergeValues | undefined }) {
  const text = useDeferredValue(useSyncExternalStore(store.subscribe, () => store.texts()[field]));
  // The key's own urgent pass hands back the text as it was, and so the copy drawn before.
  return useMemo(
    () => (field === 'subject'
      ? <MergePreview text={text} values={values} />
      : <>{text.split(/\n{2,}/).map((p, i) => <p key={i}><MergePreview text={p} values={values} /></p>)}</>),
    [field, text, values],
  );
}

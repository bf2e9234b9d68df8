// One person's copy of the subject or the body as it is being written. It follows the draft in the
// frame after the key that changed it, and draws only the person shown.
import { useMemo } from 'react';
import type { MergeValues } from '../../workspace/mergeFields';
import type { DraftField, DraftStore } from './draftText';
import { MergePreview } from './MergePreview';
import { useDraftAfterPaint } from './useDraftAfterPaint';

export function DraftPreview({ store, field, values }: { store: DraftStore; field: DraftField; values: MergeValues | undefined }) {
  const text = useDraftAfterPaint(store, field);
  return useMemo(
    () => (field === 'subject'
      ? <MergePreview text={text} values={values} />
      : <>{text.split(/\n{2,}/).map((p, i) => <p key={i}><MergePreview text={p} values={values} /></p>)}</>),
    [field, text, values],
  );
}

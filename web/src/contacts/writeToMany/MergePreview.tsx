// One recipient's copy of a text with merge fields: each filled field marked by where its text came from.
import { renderMergeText, type MergeSegment, type MergeValues } from '../../workspace/mergeFields';
import styles from './MergePreview.module.css';

export function MergePreview({ text, values, segments }: { text: string; values?: MergeValues; segments?: MergeSegment[] }) {
  const parts = segments ?? renderMergeText(text, values);
  return (
    <span className={styles.preview}>
      {parts.map((s, i) =>
        s.field === null ? <span key={i}>{s.text}</span> : (
          <span key={i} className={styles[s.source ?? 'value']} data-field={s.field} data-source={s.source}
            title={s.source === 'fallback' ? `No {{${s.field}}} for this person — the fallback` : `{{${s.field}}}`}>{s.text}</span>
        ),
      )}
    </span>
  );
}

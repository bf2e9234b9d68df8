// A text file's first megabyte, kept as written.
import { useMemo } from 'react';
import { translate } from '../catalog/catalog';
import { decodeTextPreview } from '../shared/fileKinds';
import styles from './TextPreview.module.css';

export function TextPreview({ bytes }: { bytes: ArrayBuffer }) {
  const { text, truncated } = useMemo(() => decodeTextPreview(bytes), [bytes]);
  return (
    <div>
      {truncated ? <div className={styles.note} role="note">{translate('files.textTruncated', { size: '1 MB' })}</div> : null}
      <pre className={`ov-selectable ${styles.text}`} data-testid="file-text">{text}</pre>
    </div>
  );
}

// Previews drawn from the file's bytes: text, PDF, and the media kinds.
import { lazy, Suspense, useEffect, useState } from 'react';
import { translate } from '../catalog/catalog';
import { errorText } from '../bridge/errors';
import type { FileRow } from '../bridge/filesTypes';
import type { PreviewKind } from '../shared/fileKinds';
import { FileBadge } from './FileBadge';
import { NoPreview } from './NoPreview';
import { TextPreview } from './TextPreview';
import { useFileBytes } from './queries';
import styles from './BytesPreview.module.css';

// The PDF preview brings PDF.js with it: loaded only when a PDF is shown.
const PdfPreview = lazy(() => import('./PdfPreview').then((m) => ({ default: m.PdfPreview })));

export function BytesPreview({ accountId, row, preview, blobType }: { accountId: string; row: FileRow; preview: PreviewKind; blobType: string }) {
  const bytes = useFileBytes(accountId, row);
  const opening = <div role="status" className={styles.opening}>{translate('files.opening', { name: row.filename })}</div>;
  if (bytes.isPending) return opening;
  if (bytes.isError) return <NoPreview text={errorText(bytes.error)} />;
  if (preview === 'text') return <TextPreview bytes={bytes.data} />;
  if (preview === 'pdf') return <Suspense fallback={opening}><PdfPreview bytes={bytes.data} /></Suspense>;
  return <MediaPreview row={row} bytes={bytes.data} preview={preview} blobType={blobType} />;
}

function MediaPreview({ row, bytes, preview, blobType }: { row: FileRow; bytes: ArrayBuffer; preview: PreviewKind; blobType: string }) {
  const [url, setUrl] = useState<string | null>(null);
  const [failed, setFailed] = useState(false);
  const [tiny, setTiny] = useState(false);
  useEffect(() => {
    setTiny(false);
    const made = URL.createObjectURL(new Blob([bytes], { type: blobType }));
    setUrl(made);
    setFailed(false);
    return () => URL.revokeObjectURL(made);
  }, [bytes, blobType]);
  if (failed) return <NoPreview text={translate('files.media.failed')} />;
  if (!url) return null;
  const fail = () => setFailed(true);
  // A picture of a few pixels, drawn at its own size, reads as an empty pane: it is shown enlarged, its pixels square.
  if (preview === 'image')
    return <img className={styles.image} src={url} alt={row.filename} onError={fail} data-testid="file-image" data-tiny={tiny || undefined}
      onLoad={(e) => setTiny(e.currentTarget.naturalWidth < 32 && e.currentTarget.naturalHeight < 32)} />;
  if (preview === 'video') return <video className={styles.video} src={url} controls playsInline onError={fail} data-testid="file-video" />;
  return (
    <div className={styles.audio}>
      <FileBadge row={row} size={64} />
      <audio className={styles.player} src={url} controls onError={fail} data-testid="file-audio" />
    </div>
  );
}

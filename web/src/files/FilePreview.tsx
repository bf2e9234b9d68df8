// The preview of one file: which kind, or why none.
import { translate } from '../catalog/catalog';
import type { AccountView } from '../bridge/types';
import type { FileRow } from '../bridge/filesTypes';
import { previewKind } from '../shared/fileKinds';
import { BytesPreview } from './BytesPreview';
import { NoPreview } from './NoPreview';
import { TablePreview } from './TablePreview';

/** Files above this size are not read for a preview at all. */
export const previewSizeCap = 67_108_864;

export function FilePreview({ account, row }: { account: AccountView; row: FileRow }) {
  const { preview, blobType } = previewKind(row.contentType, row.filename);
  if (preview === 'none') return <NoPreview text={translate('files.noPreview')} />;
  if (row.sizeBytes > previewSizeCap) return <NoPreview text={translate('files.tooLargeToPreview')} />;
  if (preview === 'table') return <TablePreview accountId={account.id} row={row} />;
  return <BytesPreview accountId={account.id} row={row} preview={preview} blobType={blobType} />;
}

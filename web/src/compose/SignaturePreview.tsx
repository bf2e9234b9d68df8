// The signature the chosen address adds when the message is sent.
import { useQuery } from '@tanstack/react-query';
import { translate } from '../catalog/catalog';
import { engineApi } from '../bridge/engineApi';
import type { Desk } from '../frame/desk';
import type { Draft } from '../bridge/types';
import { MessageFrame } from '../ui/MessageFrame';
import { useFromOptions } from './useFromOptions';
import styles from './SignaturePreview.module.css';

export function SignaturePreview({ draft, desk }: { draft: Draft; desk: Desk }) {
  const options = useFromOptions().data ?? [];
  const address = draft.fromAddress ?? options.find((o) => o.accountId === draft.accountId && !o.aliasId)?.address ?? '';
  const preview = useQuery({
    queryKey: ['signaturePreview', draft.accountId, address],
    queryFn: () => engineApi.signaturePreview(draft.accountId, address),
    staleTime: 60_000,
    retry: false,
    enabled: Boolean(address),
  });
  const sig = preview.data as { html?: string; name?: string } | null | undefined;
  if (!sig?.html) return null;
  return (
    <div className={styles.composeSignaturePreview} data-testid="compose-signature-preview">
      <div className={styles.label2}>
        {translate('signature.label', { name: sig.name ?? address })} <span className={styles.note}>{translate('signature.note')}</span>
      </div>
      <div className={styles.box}>
        <MessageFrame html={sig.html} desk={desk} imagesAllowed testId="signature-frame" />
      </div>
    </div>
  );
}

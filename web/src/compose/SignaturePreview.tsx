// The signature the chosen address adds when the message is sent.
import { useQuery } from '@tanstack/react-query';
import { translate } from '../catalog/catalog';
import { engineApi } from '../bridge/engineApi';
import type { Desk } from '../frame/desk';
import type { Draft } from '../bridge/types';
import { MessageFrame } from '../ui/MessageFrame';
import { useFromOptions } from './useFromOptions';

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
    <div data-testid="compose-signature-preview" style={{ margin: '8px 0', padding: 10, border: '1px solid var(--c-border-soft)', borderRadius: 10 }}>
      <div style={{ fontSize: 10.5, fontWeight: 700, textTransform: 'uppercase', letterSpacing: 0.4, color: 'var(--c-fg-3)' }}>
        {translate('signature.label', { name: sig.name ?? address })} <span style={{ textTransform: 'none', fontWeight: 500 }}>{translate('signature.note')}</span>
      </div>
      <div style={{ background: '#fff', borderRadius: 6, marginTop: 6 }}>
        <MessageFrame html={sig.html} desk={desk} imagesAllowed testId="signature-frame" />
      </div>
    </div>
  );
}

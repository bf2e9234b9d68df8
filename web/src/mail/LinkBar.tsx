// The bar that asks before opening a link whose shown text and target differ.
import { useState } from 'react';
import { translate } from '../catalog/catalog';
import { openExternal } from '../bridge/engineApi';
import { Button, Icon } from '../ui';
import { matchFlaggedLink, shortTarget, type FlaggedLink } from './safety';

export function LinkBar({ address, links, onClose }: { address: string; links: FlaggedLink[]; onClose: () => void }) {
  const [failed, setFailed] = useState(false);
  const flagged = matchFlaggedLink(address, links);
  const go = async () => {
    if (/^mailto:/i.test(address)) {
      onClose();
      window.dispatchEvent(new CustomEvent('ov-mailto', { detail: address }));
      return;
    }
    try {
      await openExternal(address);
      onClose();
    } catch {
      setFailed(true);
    }
  };
  return (
    <div role="dialog" aria-label={translate('action.openLink')} data-testid="link-bar" data-flagged={flagged ? 'true' : undefined}
      style={{ position: 'sticky', bottom: 12, margin: '12px 24px', background: 'var(--c-panel)', border: '1px solid var(--c-border)', borderRadius: 12, padding: 12,
        boxShadow: '0 10px 30px rgba(0,0,0,.14)', display: 'flex', flexDirection: 'column', gap: 8, zIndex: 10 }}>
      {flagged ? (
        <div style={{ display: 'flex', gap: 8, color: 'var(--c-alert-warning-fg)', fontSize: 12.5 }}>
          <Icon name="shield" size={15} />{translate('safety.link.confirm', { shown: flagged.shown, target: flagged.target })}
        </div>
      ) : null}
      <div className="ov-selectable" title={address} style={{ fontFamily: 'var(--font-mono)', fontSize: 12, overflow: 'hidden', textOverflow: 'ellipsis', whiteSpace: 'nowrap' }}>{address}</div>
      {failed ? <div role="alert" style={{ fontSize: 12, color: 'var(--c-alert-fg)' }}>{translate('error.openLink')}</div> : null}
      <div style={{ display: 'flex', gap: 8, justifyContent: 'flex-end' }}>
        <Button variant="secondary" onClick={onClose}>{translate('action.cancel')}</Button>
        <Button onClick={() => void go()}>{flagged ? translate('safety.link.openAnyway', { target: shortTarget(flagged.target) }) : translate('action.openLink')}</Button>
      </div>
    </div>
  );
}

// The bar that asks before opening a link whose shown text and target differ.
import { useState } from 'react';
import { translate } from '../catalog/catalog';
import { openExternal } from '../bridge/engineApi';
import { Button, Icon } from '../ui';
import { matchFlaggedLink, shortTarget, type FlaggedLink } from './safety';
import styles from './LinkBar.module.css';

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
    <div className={styles.linkBar} role="dialog" aria-label={translate('action.openLink')} data-testid="link-bar" data-flagged={flagged ? 'true' : undefined}>
      {flagged ? (
        <div className={styles.row}>
          <Icon name="shield" size={15} />{translate('safety.link.confirm', { shown: flagged.shown, target: flagged.target })}
        </div>
      ) : null}
      <div className={`ov-selectable ${styles.address}`} title={address}>{address}</div>
      {failed ? <div className={styles.openLink} role="alert">{translate('error.openLink')}</div> : null}
      <div className={styles.row2}>
        <Button variant="secondary" onClick={onClose}>{translate('action.cancel')}</Button>
        <Button onClick={() => void go()}>{flagged ? translate('safety.link.openAnyway', { target: shortTarget(flagged.target) }) : translate('action.openLink')}</Button>
      </div>
    </div>
  );
}

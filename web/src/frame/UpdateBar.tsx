// The bar at the foot of the window that offers a restart once an update has
// been downloaded and checked. Later hides it for that version until the
// next start; a newer ready version shows it again.
import { useState } from 'react';
import { translate } from '../catalog/catalog';
import { Button, Icon } from '../ui';
import { barVersion, isSystemPackage } from './updateStatus';
import { restartToUpdate, useUpdate } from './useUpdate';
import styles from './UpdateBar.module.css';

export function UpdateBar() {
  const status = useUpdate();
  const [hidden, setHidden] = useState<string | null>(null);
  const [error, setError] = useState<string | null>(null);
  const version = barVersion(status, hidden);
  if (!status || version === null) return null;
  const title = translate('update.readyTitle', { version });
  const body = translate(isSystemPackage(status.support.install) ? 'update.readyBodyPackage' : 'update.readyBody');
  return (
    <div data-testid="update-bar" role="status" aria-label={title} className={styles.bar}>
      <span className={styles.tile} aria-hidden="true">
        <Icon name="download" size={16} />
      </span>
      <div className={styles.text}>
        <div>
          <span className={styles.title}>{title}</span>
          <span className={styles.body}>{' · '}{body}</span>
        </div>
        {/* In the page before anything is said in it, so the failure is announced when it arrives. */}
        <div role="alert" className={error ? styles.error : undefined}>{error}</div>
      </div>
      <Button variant="secondary" className={styles.button} aria-label={translate('update.laterLabel')}
        title={translate('update.laterLabel')} onClick={() => setHidden(version)}>
        {translate('update.later')}
      </Button>
      <Button className={styles.button} onClick={() => void restartToUpdate(setError)}>{translate('update.restart')}</Button>
    </div>
  );
}

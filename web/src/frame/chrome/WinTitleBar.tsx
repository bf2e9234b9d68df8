// The Windows title bar: the name over the rail, the search in the middle, and the caption buttons.
import type { ReactNode } from 'react';
import { translate } from '../../catalog/catalog';
import { windowAction } from '../../bridge/engineApi';
import { AppTile, Icon, usePaneWidth } from '../../ui';
import { dragRegion } from './dragRegion';
import styles from './WinTitleBar.module.css';

export function WinTitleBar({ search }: { search?: ReactNode }) {
  const rail = usePaneWidth('rail');
  return (
    <div data-testid="win-title-bar" data-ov-drag="" onMouseDown={dragRegion} className={styles.bar}>
      <div className={styles.name} style={{ width: rail }}>
        <AppTile size={16} />
        {translate('app.name')}
      </div>
      <div className={styles.search}>{search}</div>
      <button type="button" className="ov-caption" aria-label={translate('window.minimise')} onClick={() => void windowAction('minimize')}>
        <Icon name="minus" size={16} />
      </button>
      <button type="button" className="ov-caption" aria-label={translate('window.maximise')} onClick={() => void windowAction('toggleMaximize')}>
        <span className={styles.maximise} />
      </button>
      <button type="button" className="ov-caption ov-close" aria-label={translate('window.close')} onClick={() => void windowAction('close')}>
        <Icon name="close" size={16} />
      </button>
    </div>
  );
}

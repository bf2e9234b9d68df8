// The GNOME header bar: sidebar and new-message buttons, the centred title, search, menu and close.
import type { ReactNode } from 'react';
import { translate } from '../../catalog/catalog';
import { windowAction } from '../../bridge/engineApi';
import { Icon, IconButton } from '../../ui';
import { dragRegion } from './dragRegion';
import styles from './LinuxHeaderBar.module.css';

export interface HeaderActions {
  onToggleSidebar?: () => void;
  onNewMessage?: () => void;
  onSearch?: () => void;
  onMenu?: () => void;
}

export function LinuxHeaderBar({ title, subtitle, actions }: { title: ReactNode; subtitle?: ReactNode; actions?: HeaderActions }) {
  return (
    <header data-testid="linux-header-bar" data-ov-drag="" onMouseDown={dragRegion} className={styles.bar}>
      {actions?.onToggleSidebar ? <IconButton icon="panel" title={translate('window.showSidebar')} onClick={actions.onToggleSidebar} testId="toggle-sidebar" /> : null}
      {actions?.onNewMessage ? <IconButton icon="pencil" title={translate('action.newMessage')} onClick={actions.onNewMessage} /> : null}
      <div className={styles.titles}>
        <div data-testid="header-title" className={styles.title}>{title}</div>
        {subtitle ? <div data-testid="header-subtitle" className={styles.subtitle}>{subtitle}</div> : null}
      </div>
      {actions?.onSearch ? <IconButton icon="search" title={translate('action.search')} onClick={actions.onSearch} /> : null}
      {actions?.onMenu ? <IconButton icon="dots" title={translate('window.mainMenu')} onClick={actions.onMenu} /> : null}
      <button type="button" aria-label={translate('window.close')} onClick={() => void windowAction('close')} className={`ornevo-icon-btn ${styles.close}`}>
        <Icon name="close" size={12} />
      </button>
    </header>
  );
}

// The title strips of the three platforms. Whatever in a strip is not a button
// is the window's drag region.
import type { MouseEvent, ReactNode } from 'react';
import { translate } from '../catalog/catalog';
import { windowAction } from '../bridge/engineApi';
import { inShell, invokeCommand } from '../bridge/shell';
import { AppTile, IconButton, Icon } from '../ui';
import { usePaneWidth } from '../ui/paneWidths';

/** Mouse-down on a drag region moves the window (a double click maximises). */
export function dragRegion(e: MouseEvent<HTMLElement>) {
  if (!inShell || e.button !== 0) return;
  if ((e.target as Element).closest('button, input, a, select, textarea')) return;
  void invokeCommand(e.detail === 2 ? 'plugin:window|toggle_maximize' : 'plugin:window|start_dragging', {}).catch(() => {});
}

export function MacTitleStrip() {
  return <div data-testid="mac-title-strip" data-ov-drag="" onMouseDown={dragRegion} style={{ height: 38, flex: 'none', background: 'var(--c-bg)', borderBottom: '1px solid var(--c-border)' }} />;
}

export function MacDragArea() {
  return <div data-ov-drag="" onMouseDown={dragRegion} style={{ height: 40, flex: 'none' }} />;
}

export function WinTitleBar({ search }: { search?: ReactNode }) {
  const rail = usePaneWidth('rail');
  return (
    <div data-testid="win-title-bar" data-ov-drag="" onMouseDown={dragRegion}
      style={{ height: 40, flex: 'none', display: 'flex', alignItems: 'center', background: 'var(--c-bg)', borderBottom: '1px solid var(--c-border)' }}>
      <div style={{ width: rail, display: 'flex', alignItems: 'center', gap: 8, paddingLeft: 14, fontSize: 12.5, fontWeight: 600 }}>
        <AppTile size={16} />
        {translate('app.name')}
      </div>
      <div style={{ flex: 1, display: 'flex', justifyContent: 'center' }}>{search}</div>
      <button type="button" className="ov-caption" aria-label={translate('window.minimise')} onClick={() => void windowAction('minimize')}>
        <Icon name="minus" size={16} />
      </button>
      <button type="button" className="ov-caption" aria-label={translate('window.maximise')} onClick={() => void windowAction('toggleMaximize')}>
        <span style={{ width: 10, height: 10, border: '1px solid currentColor' }} />
      </button>
      <button type="button" className="ov-caption ov-close" aria-label={translate('window.close')} onClick={() => void windowAction('close')}>
        <Icon name="close" size={16} />
      </button>
    </div>
  );
}

export interface HeaderActions {
  onToggleSidebar?: () => void;
  onNewMessage?: () => void;
  onSearch?: () => void;
  onMenu?: () => void;
}

export function LinuxHeaderBar({ title, subtitle, actions }: { title: ReactNode; subtitle?: ReactNode; actions?: HeaderActions }) {
  return (
    <div data-testid="linux-header-bar" data-ov-drag="" onMouseDown={dragRegion}
      style={{ height: 48, flex: 'none', display: 'flex', alignItems: 'center', gap: 4, padding: '0 10px', background: 'var(--c-panel-2)', borderBottom: '1px solid var(--c-border)' }}>
      {actions?.onToggleSidebar ? <IconButton icon="panel" title={translate('window.showSidebar')} onClick={actions.onToggleSidebar} testId="toggle-sidebar" /> : null}
      {actions?.onNewMessage ? <IconButton icon="pencil" title={translate('action.newMessage')} onClick={actions.onNewMessage} /> : null}
      <div style={{ flex: 1, minWidth: 0, textAlign: 'center', lineHeight: 1.2 }}>
        <div data-testid="header-title" style={{ fontSize: 13.5, fontWeight: 700, overflow: 'hidden', textOverflow: 'ellipsis', whiteSpace: 'nowrap' }}>{title}</div>
        {subtitle ? <div data-testid="header-subtitle" style={{ fontSize: 11.5, color: 'var(--c-fg-2)', overflow: 'hidden', textOverflow: 'ellipsis', whiteSpace: 'nowrap' }}>{subtitle}</div> : null}
      </div>
      {actions?.onSearch ? <IconButton icon="search" title={translate('action.search')} onClick={actions.onSearch} /> : null}
      {actions?.onMenu ? <IconButton icon="dots" title={translate('window.mainMenu')} onClick={actions.onMenu} /> : null}
      <button type="button" aria-label={translate('window.close')} onClick={() => void windowAction('close')} className="ornevo-icon-btn"
        style={{ width: 24, height: 24, borderRadius: '50%', border: 'none', background: 'var(--c-inset)', color: 'var(--c-fg-2)', display: 'inline-flex',
          alignItems: 'center', justifyContent: 'center', marginLeft: 6, cursor: 'pointer' }}>
        <Icon name="close" size={12} />
      </button>
    </div>
  );
}

export function WindowChrome({ desk, subtitle }: { desk: string; subtitle?: ReactNode }) {
  if (desk === 'win') return <WinTitleBar />;
  if (desk === 'linux') return <LinuxHeaderBar title={translate('app.name')} subtitle={subtitle} />;
  return <MacDragArea />;
}

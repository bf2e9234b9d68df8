// The left column of the main window: the tab bar, the shown tab's rail, the
// chosen address with the settings button, and the width handle.
import { type CSSProperties, type ReactNode } from 'react';
import { translate } from '../catalog/catalog';
import type { Desk } from './desk';
import type { AccountView } from '../bridge/types';
import { ResizeHandle } from '../ui';
import { usePaneWidth } from '../ui/paneWidths';
import styles from './RailHost.module.css';
import { TabBar } from './TabBar';
import { RailAccount } from './RailAccount';

export const railLook: Record<Desk, CSSProperties> = {
  mac: { background: 'var(--c-bg)', padding: '10px 10px 12px' },
  win: { background: 'var(--c-bg)', padding: '14px 10px 12px' },
  linux: { background: 'var(--c-panel-2)', padding: '12px 10px 12px' },
};

export function RailHost({ desk, accounts, children }: { desk: Desk; accounts: AccountView[]; children: ReactNode }) {
  const width = usePaneWidth('rail');
  return (
    // One landmark for the whole column, so the tab bar, the address and the handle are not loose content.
    <nav className={styles.railHost} data-testid="rail-host" aria-label={translate('tabs.label')} style={{ width, ...railLook[desk] }}>
      <div data-testid="rail-header">
        <TabBar desk={desk} accounts={accounts} />
      </div>
      <div className={styles.stack}>{children}</div>
      <RailAccount accounts={accounts} />
      <ResizeHandle pane="rail" />
    </nav>
  );
}

// The Mail tab's pane while a sandbox is picked in its rail.
import { translate } from '../../catalog/catalog';
import type { Desk } from '../../frame/desk';
import { dragRegion } from '../../frame/chrome';
import { SandboxPage } from './SandboxPage';
import { useSandboxes } from './useSandboxes';
import { LeftWriteNotices } from '../LeftWriteNotices';
import { WorkspaceUserProvider } from '../workspaceUser';
import styles from '../ContactsPane.module.css';

export function SandboxPane({ desk, sandboxId }: { desk: Desk; sandboxId: string }) {
  const sandboxes = useSandboxes();
  const sandbox = sandboxes.data?.sandboxes.find((s) => s.id === sandboxId);
  return (
    <WorkspaceUserProvider>
      <div className={styles.pane} data-testid="sandbox-pane">
        {desk === 'win' ? <div className={styles.drag} data-ov-drag="" onMouseDown={dragRegion} /> : null}
        {/* A named region inside the Mail tab's main landmark. */}
        <section className={styles.sandboxMain} aria-label={translate('sandboxes.pane', { name: sandbox?.name ?? '' })}>
          {/* A sandbox's writes left behind (another sandbox picked) say how they ended here. */}
          <div className={styles.sandboxNotices}><LeftWriteNotices /></div>
          <SandboxPage key={sandboxId} sandboxId={sandboxId} />
        </section>
      </div>
    </WorkspaceUserProvider>
  );
}

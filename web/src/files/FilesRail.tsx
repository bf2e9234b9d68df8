// The Files tab's rail: the address and the kinds to show.
import { translate } from '../catalog/catalog';
import { appStore, useApp } from '../frame/appStore';
import type { Desk } from '../frame/desk';
import type { AccountView } from '../bridge/types';
import { domainGroups } from '../shared/domains';
import { Icon } from '../ui';
import { fileKinds, kindColor, kindText } from './display';
import { currentAddress, filesStore, useFiles } from './store';
import styles from './FilesRail.module.css';

export function FilesRail({ accounts }: { desk: Desk; accounts: AccountView[] }) {
  const accountId = useApp((s) => s.accountId);
  const kind = useFiles((s) => s.kind);
  const current = currentAddress(accounts, accountId);
  return (
    <nav aria-label={translate('files.title')} className={styles.rail} data-testid="files-rail">
      <div className={styles.section}>{translate('files.address')}</div>
      <select aria-label={translate('files.address')} className={styles.select} value={current?.id ?? ''} data-testid="files-address"
        onChange={(e) => {
          appStore.getState().setAccount(e.target.value || null);
          filesStore.getState().set({ selectedId: null, flash: null });
        }}>
        {domainGroups(accounts).map((g) => (
          <optgroup key={g.domain} label={g.domain}>
            {g.addresses.map((a) => <option key={a.id} value={a.id}>{a.address}</option>)}
          </optgroup>
        ))}
      </select>
      <div className={styles.section}>{translate('files.show')}</div>
      {fileKinds.map((k) => (
        <button key={k} type="button" className={`ov-rail-item ${styles.item}`} aria-current={k === kind ? 'page' : undefined}
          data-active={k === kind ? '' : undefined} data-testid={`files-kind-${k}`}
          onClick={() => filesStore.getState().set({ kind: k, selectedId: null, flash: null })}>
          {k === 'all' ? <Icon name="paperclip" size={14} /> : <span className={styles.dot} style={{ background: kindColor(k) }} />}
          <span className={styles.label}>{kindText(k)}</span>
        </button>
      ))}
    </nav>
  );
}

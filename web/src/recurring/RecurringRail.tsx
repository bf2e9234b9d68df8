// The Recurring tab's rail: a new send, the address, and the list filter.
import { translate } from '../catalog/catalog';
import { appStore, useApp } from '../frame/appStore';
import type { Desk } from '../frame/desk';
import type { AccountView } from '../bridge/types';
import { domainGroups } from '../shared/domains';
import { Button, Icon } from '../ui';
import { currentAddress, openNewBuilder, recurringStore, useRecurring, type RecurringFilter } from './store';
import { useRecurringList } from './queries';
import styles from './RecurringRail.module.css';

const filters: { id: RecurringFilter; label: string }[] = [
  { id: 'all', label: 'recurring.desktop.all' },
  { id: 'active', label: 'recurring.status.active' },
  { id: 'paused', label: 'recurring.status.paused' },
  { id: 'ended', label: 'recurring.status.ended' },
];

export function RecurringRail({ accounts }: { desk: Desk; accounts: AccountView[] }) {
  const accountId = useApp((s) => s.accountId);
  const filter = useRecurring((s) => s.filter);
  const current = currentAddress(accounts, accountId);
  const list = useRecurringList(current);
  const rows = list.data;
  const countOf = (id: RecurringFilter) => (rows ? (id === 'all' ? rows.length : rows.filter((r) => r.status === id).length) : undefined);

  return (
    <nav aria-label={translate('recurring.title')} className={styles.rail} data-testid="recurring-rail">
      <Button icon="plus" className={styles.newButton} disabled={current?.state !== 'active'} onClick={openNewBuilder}>
        {translate('recurring.new')}
      </Button>
      <div className={styles.section}>{translate('recurring.desktop.address')}</div>
      <select aria-label={translate('recurring.desktop.address')} className={styles.select} value={current?.id ?? ''} data-testid="recurring-address"
        onChange={(e) => {
          appStore.getState().setAccount(e.target.value || null);
          recurringStore.getState().set({ selectedId: null, editor: null, flash: null });
        }}>
        {domainGroups(accounts).map((g) => (
          <optgroup key={g.domain} label={g.domain}>
            {g.addresses.map((a) => <option key={a.id} value={a.id}>{a.address}</option>)}
          </optgroup>
        ))}
      </select>
      <div className={styles.section}>{translate('recurring.desktop.show')}</div>
      {filters.map((f) => {
        const count = countOf(f.id);
        return (
          <button key={f.id} type="button" className={`ov-rail-item ${styles.item}`} data-active={f.id === filter ? '' : undefined}
            aria-current={f.id === filter ? 'page' : undefined} data-testid={`recurring-filter-${f.id}`}
            onClick={() => recurringStore.getState().set({ filter: f.id })}>
            {f.id === 'all' ? <Icon name="repeat" size={14} /> : <span className={styles.dot} data-status={f.id} />}
            <span className={styles.label}>{translate(f.label)}</span>
            {count !== undefined ? <span className={styles.count}>{count}</span> : null}
          </button>
        );
      })}
      <div className={styles.foot}>
        <Icon name="clock" size={14} />
        <span>{translate('recurring.goesFromServer')}</span>
      </div>
    </nav>
  );
}

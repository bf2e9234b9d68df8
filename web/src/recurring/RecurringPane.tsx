// The Recurring tab's main area: the list column and the content column with
// the flash, the detail of the chosen send or the builder.
import { useEffect } from 'react';
import { translate } from '../catalog/catalog';
import { useApp } from '../frame/appStore';
import type { Desk } from '../frame/desk';
import { errorText, isCoreError } from '../bridge/errors';
import type { AccountView } from '../bridge/types';
import { dragRegion } from '../frame/chrome';
import { Button, EmptyState, FieldError, FlashRegion, Icon, SlidePane } from '../ui';
import { BuilderHost } from './BuilderHost';
import { FirstUse } from './FirstUse';
import { RecurringCard } from './RecurringCard';
import { RecurringDetail } from './RecurringDetail';
import { useRecurringList } from './queries';
import { shownRows } from './rows';
import { statusText } from './display';
import { currentAddress, recurringStore, useRecurring } from './store';
import styles from './RecurringPane.module.css';

// The address the view state belongs to; a change clears all but the filter.
let viewAccount: string | null | undefined;

export function RecurringPane({ desk, accounts }: { desk: Desk; accounts: AccountView[] }) {
  const accountId = useApp((s) => s.accountId);
  const current = currentAddress(accounts, accountId);
  const currentId = current?.id ?? null;
  const { filter, selectedId, editor, flash } = useRecurring((s) => s);
  const list = useRecurringList(current);

  useEffect(() => {
    if (viewAccount !== undefined && viewAccount !== currentId) recurringStore.getState().set({ selectedId: null, editor: null, flash: null });
    viewAccount = currentId;
  }, [currentId]);

  const authFailed = list.isError && isCoreError(list.error) && list.error.kind === 'Auth';
  if (!current || current.state !== 'active' || authFailed)
    return (
      <div className={styles.signin} data-testid="recurring-signin" data-ov-drag="" onMouseDown={dragRegion}>
        <span className={styles.signinIcon}><Icon name="repeat" size={22} /></span>
        <div className={styles.signinText}>{translate('recurring.signinRequired')}</div>
      </div>
    );
  if (list.isPending) return <div className={styles.loading} />;

  const loadedEmpty = list.isSuccess && list.data.length === 0;
  const rows = shownRows(list.data ?? [], filter);
  const slideKey = editor ? 'editor' : selectedId;
  const retry = () => void list.refetch();

  let content;
  if (editor) content = <BuilderHost account={current} editor={editor} />;
  else if (selectedId) content = <RecurringDetail accountId={current.id} id={selectedId} />;
  else if (loadedEmpty) content = <FirstUse />;
  else if (list.isError) content = <div className={styles.retry}><Button variant="secondary" onClick={retry}>{translate('action.retry')}</Button></div>;
  else content = <EmptyState icon="repeat" title={translate('recurring.desktop.pickTitle')} text={translate('recurring.subtitle')} />;

  return (
    <div className={styles.pane} data-testid="recurring-pane">
      {loadedEmpty ? null : (
        <div className={styles.list} data-testid="recurring-list">
          <div className={styles.listHeader} data-desk={desk} data-ov-drag="" onMouseDown={dragRegion}>
            <h2 className={styles.listTitle}>{filter === 'all' ? translate('recurring.title') : statusText(filter)}</h2>
            <span className={styles.listCount} data-testid="recurring-count">
              {rows.length === 1 ? translate('recurring.desktop.count.one') : translate('recurring.desktop.count.other', { count: rows.length })}
            </span>
          </div>
          <div role="listbox" aria-label={translate('recurring.title')} className={styles.cards}>
            {list.isError ? (
              <div>
                <FieldError error={errorText(list.error)} />
                <Button variant="secondary" onClick={retry} className={styles.listRetry}>{translate('action.retry')}</Button>
              </div>
            ) : null}
            {rows.map((send) => <RecurringCard key={send.id} send={send} selected={send.id === selectedId && !editor} />)}
            {!list.isError && rows.length === 0 ? (
              <EmptyState icon="repeat" title={translate('recurring.desktop.filteredTitle')} text={translate('recurring.desktop.filteredText')} />
            ) : null}
          </div>
        </div>
      )}
      <div className={styles.content}>
        {desk !== 'linux' ? <div className={styles.strip} data-ov-drag="" onMouseDown={dragRegion} /> : null}
        <FlashRegion text={flash} onDismiss={() => recurringStore.getState().set({ flash: null })} />
        <SlidePane id={slideKey} closing={slideKey === null} style={{ flex: 1 }}>
          <div className={styles.scroll}>{content}</div>
        </SlidePane>
      </div>
    </div>
  );
}

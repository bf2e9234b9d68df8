// Opens the builder for a new send, or for an existing one once its detail is there.
import { useQueryClient } from '@tanstack/react-query';
import { translate } from '../catalog/catalog';
import { errorText } from '../bridge/errors';
import type { AccountView } from '../bridge/types';
import type { RecurringSend } from '../bridge/recurringTypes';
import { FieldError } from '../ui';
import { RecurringBuilder } from './RecurringBuilder';
import { whenText } from './display';
import { refreshRecurring, useRecurringDetail } from './queries';
import { recurringStore, type RecurringEditor } from './store';
import styles from './BuilderHost.module.css';

export function BuilderHost({ account, editor }: { account: AccountView; editor: RecurringEditor }) {
  const client = useQueryClient();
  const id = editor.mode === 'edit' ? editor.id : '';
  const detail = useRecurringDetail(account.id, id, editor.mode === 'edit');

  const saved = (send: RecurringSend, created: boolean) => {
    void refreshRecurring(client, account.id);
    const when = whenText(send);
    recurringStore.getState().set({
      editor: null,
      selectedId: send.id,
      flash: created ? translate('recurring.flash.created', { name: send.name, when }) : translate('recurring.flash.saved'),
    });
  };
  const cancel = () => recurringStore.getState().set({ editor: null });

  if (editor.mode === 'edit') {
    if (detail.isError) return <div className={styles.failed}><FieldError error={errorText(detail.error)} /></div>;
    if (!detail.data) return null;
  }
  const existing = editor.mode === 'edit' ? (detail.data ?? null) : null;
  return <RecurringBuilder key={existing ? existing.id : 'new'} account={account} existing={existing} onCancel={cancel} onSaved={saved} />;
}

// Empties the trash of the chosen address, after asking.
import { useQueryClient } from '@tanstack/react-query';
import { translate } from '../catalog/catalog';
import { confirmDialog, engineApi } from '../bridge/engineApi';
import { appStore, useApp } from '../frame/appStore';
import { Button } from '../ui';
import type { DisplayRow } from './grouping';

export function EmptyTrashButton({ rows }: { rows: DisplayRow[] }) {
  const accountId = useApp((s) => s.accountId);
  const client = useQueryClient();
  const run = async () => {
    const accounts = accountId ? [accountId] : [...new Set(rows.map((r) => r.accountId))];
    if (accounts.length === 0) return;
    const message = rows.length === 1 ? translate('confirm.emptyTrashOne') : translate('confirm.emptyTrash', { count: rows.length });
    if (!(await confirmDialog(message, translate('action.emptyTrash')))) return;
    for (const a of accounts) await engineApi.emptyTrash(a).catch(() => {});
    appStore.getState().select(null);
    void client.invalidateQueries({ queryKey: ['list'] });
  };
  return (
    <Button variant="secondary" icon="trash2" onClick={() => void run()}>
      {translate('action.emptyTrash')}
    </Button>
  );
}

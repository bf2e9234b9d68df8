// Edit or cancel a message scheduled to be sent later.
import { useState } from 'react';
import { useQueryClient } from '@tanstack/react-query';
import { translate } from '../catalog/catalog';
import { engineApi } from '../bridge/engineApi';
import { appStore } from '../frame/appStore';
import { errorText } from '../bridge/errors';
import { Button } from '../ui';
import { resumeDraft } from '../frame/openDraft';

export function ScheduledActions({ id }: { id: string }) {
  const client = useQueryClient();
  const [busy, setBusy] = useState(false);
  const run = async (edit: boolean) => {
    setBusy(true);
    try {
      await engineApi.cancelScheduled(id);
      void client.invalidateQueries({ queryKey: ['list'] });
      if (edit) await resumeDraft(id);
      else {
        appStore.getState().select(null);
        appStore.getState().setFlash(translate('later.cancelledFlash'));
      }
    } catch (e) {
      appStore.getState().setFlash(`!${errorText(e)}`);
    } finally {
      setBusy(false);
    }
  };
  return (
    <>
      <Button variant="secondary" icon="pencil" disabled={busy} onClick={() => void run(true)} data-testid="scheduled-edit">{translate('later.edit')}</Button>
      <Button variant="secondary" disabled={busy} onClick={() => void run(false)} data-testid="scheduled-cancel">{translate('later.cancel')}</Button>
    </>
  );
}

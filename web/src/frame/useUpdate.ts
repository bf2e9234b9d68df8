// The cached update status: one query keyed `update`, never stale, replaced
// by every "update-state" event while a screen uses it.
import { useQuery, useQueryClient } from '@tanstack/react-query';
import { useEffect } from 'react';
import { engineApi, onUpdateState, updateRestart, updateStatus } from '../bridge/engineApi';
import type { UpdateStatus } from '../bridge/engineApi';
import { errorText } from '../bridge/errors';

export const updateKey = ['update'] as const;

export function useUpdate(): UpdateStatus | undefined {
  const client = useQueryClient();
  const query = useQuery({ queryKey: updateKey, queryFn: updateStatus, staleTime: Infinity, retry: false });
  useEffect(() => {
    let stop: (() => void) | null = null;
    let gone = false;
    void onUpdateState((status) => {
      void client.cancelQueries({ queryKey: updateKey });
      client.setQueryData(updateKey, status);
    }).then((unlisten) => {
      if (gone) unlisten();
      else stop = unlisten;
    });
    return () => {
      gone = true;
      stop?.();
    };
  }, [client]);
  return query.data;
}

export async function setUpdateChannel(value: string): Promise<void> {
  await engineApi.setSetting('update_channel', value);
}

/** Installs the waiting update; the shell restarts the program when it works. */
export async function restartToUpdate(setError: (error: string | null) => void): Promise<void> {
  setError(null);
  try {
    await updateRestart();
  } catch (e) {
    setError(typeof e === 'string' ? e : errorText(e));
  }
}

// The Contacts backup page's container: the audiences it offers and counts, the download, and the
// restore (the service's reading of a file, the user's choices over it, and the restore itself).
// The card's columns lay out what this answers.
import { useReducer, useState } from 'react';
import { useQuery } from '@tanstack/react-query';
import { useApp } from '../../frame/appStore';
import { contactsApi, useRead, useWrite, writeErrorText, workspaceQueries } from '../../workspace';
import { routes } from '../routes';
import { usePermissionReason } from '../workspaceUser';
import { restoreDefaults, restoreMapping, restoreTarget, type RestoreChoices } from './contactsFiles';
import { downloadContacts } from './downloadContacts';
import { restoreReducer, restoreStart } from './restoreFlow';

export function useContactsBackup() {
  const accountId = useApp((s) => s.accountId);
  const audiencesQuery = workspaceQueries.audiences(accountId, 'backup');
  const audiences = useQuery(audiencesQuery);
  const exportReason = usePermissionReason('manage:contacts', 'export contacts');
  const importReason = usePermissionReason('manage:contacts', 'import contacts');

  const [format, setFormat] = useState<'csv' | 'vcf'>('csv');
  const [audience, setAudience] = useState('');
  const download = useRead(() => downloadContacts(format, audience || null));

  const [restore, dispatch] = useReducer(restoreReducer, restoreStart);
  const reading = useRead((file: File) => contactsApi.restorePreview(file, file.name), {
    onDone: (preview, file) => dispatch({ type: 'previewed', file, preview, choices: restoreDefaults(preview) }),
  });
  const restoring = useWrite(
    ({ file, ...how }: Parameters<typeof contactsApi.restore>[1] & { file: File }) => contactsApi.restore(file, how, file.name),
    {
      invalidates: () => [audiencesQuery.queryKey],
      onDone: ({ answer }) => dispatch({ type: 'restored', result: answer }),
      leftBehind: ({ file }) => ({ what: `the restore of ${file.name}`, back: routes.backup }),
      failedText: 'The restore failed.',
    },
  );
  // A file chosen while a restore is on its way waits for it: the restore's ending stays on the page.
  const read = (file: File) => {
    if (restoring.inFlight()) return;
    restoring.reset();
    dispatch({ type: 'read', file });
    reading.mutate(file);
  };
  const runRestore = () => {
    const { file, form, onDuplicate } = restore;
    if (!file || !form || restoring.inFlight()) return;
    restoring.mutate({ file, mapping: restoreMapping(form.preview, form.choices.targets), target: restoreTarget(form.choices), onDuplicate });
  };
  const another = () => {
    if (restoring.inFlight()) return;
    reading.reset();
    restoring.reset();
    dispatch({ type: 'another' });
  };
  const restoreError = reading.error
    ? writeErrorText(reading.error, 'That file could not be read. Check it and try again.')
    : restoring.error ? writeErrorText(restoring.error, 'The restore failed. Check the file and try again.') : null;

  return {
    audiences: audiences.data, exportReason, importReason,
    download: {
      format, setFormat, audience, setAudience, run: () => download.mutate(), running: download.isPending,
      done: download.data ?? null, error: download.error ? writeErrorText(download.error, 'Could not download your contacts. Try again in a moment.') : null,
    },
    restore: {
      ...restore, reading: reading.isPending, busy: reading.isPending || restoring.isPending, error: restoreError,
      read, run: runRestore, another,
      setChoices: (choices: RestoreChoices) => dispatch({ type: 'choices', choices }),
      setDuplicates: (onDuplicate: 'skip' | 'update') => dispatch({ type: 'duplicates', onDuplicate }),
    },
  };
}

export type ContactsBackup = ReturnType<typeof useContactsBackup>;

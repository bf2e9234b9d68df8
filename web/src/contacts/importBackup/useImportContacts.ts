// The one-step import's state: the file chosen and its import, a mutation. A file the service
// imported although its answer does not read is imported: the dialog says so, never offering the
// same import again.
import { useState } from 'react';
import { ApiError, contactsApi, useWrite, type ImportResult } from '../../workspace';
import { routes } from '../routes';

export function useImportContacts() {
  const [file, setFile] = useState<File | null>(null);
  const importing = useWrite(async (f: File): Promise<ImportResult> => {
    const result = await contactsApi.importFile(f, f.name);
    // A vCard has no header row, whatever the service says of the file's first line.
    return /\.vcf$/i.test(f.name) ? { ...result, hasHeader: false } : result;
  }, {
    // The People page and its tab count again however the dialog is closed: one closed while the
    // file was on its way never tells the page, and the rail had the new count alone.
    invalidates: () => [['wsAudiences'], ['wsContacts']],
    // A dialog closed while its file uploads is told how the import ended, a success too.
    leftBehind: (f) => ({ what: `the import of ${f.name}`, back: routes.people }),
    failedText: 'Import failed.',
  });
  const busy = importing.isPending;
  return {
    file,
    busy,
    /** Done: what the import did, or null when its answer did not read. */
    outcome: importing.data ? { result: importing.data.answer } : null,
    error: importing.error ? (importing.error instanceof ApiError ? importing.error.message : 'Import failed. Check the file and try again.') : null,
    choose: (f: File) => {
      if (importing.inFlight()) return;
      importing.reset();
      setFile(f);
    },
    run: () => {
      if (file && !importing.inFlight()) importing.mutate(file);
    },
  };
}

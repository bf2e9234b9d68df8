// The companies import dialog's container: the file chosen and read, the mapping previewed again
// after each change (the older request aborted), the import as one write, and what each step of
// the dialog shows made of them.
import { useEffect, useReducer, useState } from 'react';
import { useApp } from '../../frame/appStore';
import { useDebounced } from '../../shared/useDebounced';
import { companiesApi, companiesKey, useWrite, writeErrorText } from '../../workspace';
import { routes } from '../routes';
import { hasDomain, maxImportBytes, repreviewMs, unnamedCustom } from './companiesImport';
import { importReducer, importStart, mappingToPreview } from './importFlow';

const isAbort = (err: unknown) => err instanceof DOMException && err.name === 'AbortError';

export function useCompaniesImport() {
  const accountId = useApp((s) => s.accountId);
  const [state, dispatch] = useReducer(importReducer, importStart);
  const [dragging, setDragging] = useState(false);
  const { step, duplicate, enrich, error } = state;
  const file = step.phase === 'reading' || step.phase === 'mapping' ? step.file : null;
  const preview = step.phase === 'mapping' ? step.preview : null;
  const mapping = step.phase === 'mapping' ? step.mapping : [];
  const result = step.phase === 'done' ? step.result : undefined;

  // The companies it adds or completes show in the list at once, read again.
  const importing = useWrite(({ f, options }: { f: File; options: { mapping: string[]; onDuplicate: 'skip' | 'update'; enrich: boolean } }) =>
    companiesApi.importFile(f, options, f.name), {
    invalidates: () => [companiesKey(accountId)],
    // Imported although the answer does not read: done, without the counts.
    onDone: ({ answer }) => dispatch({ type: 'imported', result: answer }),
    onFailed: (err) => dispatch({ type: 'importFailed', error: writeErrorText(err, 'Import failed. Check the file and try again.') }),
    leftBehind: ({ f }) => ({ what: `the import of the companies in ${f.name}`, back: routes.companies }),
    failedText: 'Import failed.',
  });
  const running = importing.isPending;

  const choose = async (f: File) => {
    if (running) return;
    if (f.size > maxImportBytes) {
      dispatch({ type: 'refused', error: 'A CSV file can be at most 5 MB. Split it and import the parts.' });
      return;
    }
    dispatch({ type: 'chose', file: f });
    try {
      dispatch({ type: 'read', file: f, preview: await companiesApi.importPreview(f, undefined, f.name) });
    } catch (err) {
      dispatch({ type: 'readFailed', file: f, error: writeErrorText(err, 'Could not read that file. Check it and try again.') });
    }
  };

  // A mapping that differs from the last one previewed is previewed again after a pause; a newer change aborts the older request.
  const again = useDebounced(mappingToPreview(step, unnamedCustom(mapping)), repreviewMs);
  useEffect(() => {
    if (!again || !file) return;
    const wanted = JSON.parse(again) as string[];
    const abort = new AbortController();
    companiesApi.importPreview(file, wanted, file.name, { signal: abort.signal }).then((p) => {
      if (!abort.signal.aborted) dispatch({ type: 'previewed', mapping: again, preview: p });
    }, (err: unknown) => {
      if (abort.signal.aborted || isAbort(err)) return;
      dispatch({ type: 'previewFailed', error: writeErrorText(err, 'Could not read that mapping. Try again.') });
    });
    return () => abort.abort();
  }, [again, file]);

  const runImport = () => {
    if (!file || step.phase !== 'mapping' || running) return;
    dispatch({ type: 'importing' });
    importing.mutate({ f: file, options: { mapping, onDuplicate: duplicate, enrich } });
  };

  const domainMapped = hasDomain(mapping);
  const unnamed = unnamedCustom(mapping);
  return {
    file, preview, mapping, result, error, duplicate, enrich, dragging, setDragging,
    reading: step.phase === 'reading', importing: running, domainMapped, unnamed,
    canImport: !!preview && domainMapped && !unnamed && !running && preview.counts.new + preview.counts.existing > 0,
    header: (i: number) => preview?.columns[i]?.header ?? `Column ${i + 1}`,
    choose: (f: File) => void choose(f),
    setMapping: (next: string[]) => { if (!running) dispatch({ type: 'map', mapping: next }); },
    setDuplicate: (value: 'skip' | 'update') => dispatch({ type: 'duplicate', value }),
    setEnrich: (value: boolean) => dispatch({ type: 'enrich', value }),
    runImport,
  };
}

export type CompaniesImport = ReturnType<typeof useCompaniesImport>;

// The Files list as a paged query, a file's bytes and its table, and the
// debounce the search uses.
import { useEffect, useState } from 'react';
import { useInfiniteQuery, useQuery } from '@tanstack/react-query';
import { engineApi, fileBytes } from '../bridge/engineApi';
import { isCoreError } from '../bridge/errors';
import type { FileRow } from '../bridge/filesTypes';
import { filesPageSize } from './display';

export function useDebounced<T>(value: T, delay: number): T {
  const [shown, setShown] = useState(value);
  useEffect(() => {
    const timer = setTimeout(() => setShown(value), delay);
    return () => clearTimeout(timer);
  }, [value, delay]);
  return shown;
}

/** Errors that another try cannot mend. */
const final = (e: unknown) => isCoreError(e) && (e.code === 'files_unavailable' || e.kind === 'Auth');

export function useFilesList(account: { id: string; state: string } | null, kind: string, query: string, enabled = true) {
  const accountId = account?.id ?? null;
  return useInfiniteQuery({
    queryKey: ['files', accountId, kind, query],
    queryFn: ({ pageParam }) =>
      engineApi.filesList(accountId ?? '', { kind, ...(query ? { q: query } : {}), cursor: pageParam, limit: filesPageSize }),
    initialPageParam: null as string | null,
    getNextPageParam: (last) => (last.page.hasMore && last.page.cursor ? last.page.cursor : undefined),
    enabled: enabled && account?.state === 'active',
    retry: (count, e) => !final(e) && count < 2,
  });
}

export function useFileBytes(accountId: string, row: FileRow) {
  return useQuery({
    queryKey: ['file-bytes', accountId, row.id],
    queryFn: () => fileBytes(accountId, row.id, row.filename),
    staleTime: 300_000,
    gcTime: 60_000,
    retry: false,
  });
}

export function useFileTable(accountId: string, row: FileRow) {
  return useQuery({
    queryKey: ['file-table', accountId, row.id],
    queryFn: () => engineApi.filesTable(accountId, row.id, row.filename),
    staleTime: 300_000,
    retry: false,
  });
}

// The sandbox page's state and loads: the sandbox list, the trapped rows with
// their debounced search, the chosen message and its raw source, the
// credentials, and the refresh by polling. The desktop program has no web
// sign-in for the workspace's realtime socket, so nothing here opens one: the
// page polls every five seconds while it is shown and the window is visible. Every record is read
// through the query cache under a key of its own; the actions invalidate what they change.
import { useState } from 'react';
import { useDebounced } from '../../shared/useDebounced';
import { keepPreviousData, useQuery, useQueryClient } from '@tanstack/react-query';
import { confirmDialog } from '../../bridge/engineApi';
import { useApp } from '../../frame/appStore';
import { ApiError, sandboxesApi, useWrite, workspaceQueries } from '../../workspace';
import { pollMs, searchDelayMs } from './sandbox';

export type DetailTab = 'integration' | 'message' | 'forwarding' | 'access';
export type BodyView = 'html' | 'text' | 'raw' | 'tech';

const messageOf = (e: unknown, fallback: string) => (e instanceof Error && e.message ? e.message : fallback);

/** The query keys of the page's records; every key begins with its record and the account. */
const keys = {
  list: (accountId: string | null) => ['sandboxes', accountId] as const,
  rows: (accountId: string | null, sandboxId?: string) => (sandboxId === undefined ? ['wsSandboxRows', accountId] : ['wsSandboxRows', accountId, sandboxId]) as readonly unknown[],
  credentials: (accountId: string | null, sandboxId: string) => ['wsSandboxCredentials', accountId, sandboxId] as const,
  message: (accountId: string | null, sandboxId: string, messageId: string | null) => ['wsSandboxMessage', accountId, sandboxId, messageId] as const,
  raw: (accountId: string | null, sandboxId: string, messageId: string | null) => ['wsSandboxRaw', accountId, sandboxId, messageId] as const,
};

export function useSandboxPage(sandboxId: string) {
  const client = useQueryClient();
  const accountId = useApp((s) => s.accountId);
  const [activeId, setActiveId] = useState(sandboxId);
  const [selectedId, setSelectedId] = useState<string | null>(null);
  const [freshToken, setFreshToken] = useState<string | null>(null);
  const [search, setSearch] = useState('');
  // The search the list is read with: at once when cleared, 220 ms after the last key otherwise.
  const [tab, setTab] = useState<DetailTab>('integration');
  const [view, setView] = useState<BodyView>('html');

  const typed = search.trim();
  const searched = useDebounced(typed, typed ? searchDelayMs : 0);

  // The desktop program has no realtime socket for the workspace: the list and the rows are read
  // again every five seconds while the window is shown (the query client pauses in a hidden one).
  const sandboxes = useQuery({ ...workspaceQueries.sandboxes(accountId), refetchInterval: pollMs });
  const unreadable = sandboxes.data?.unreadable.find((r) => r.id === activeId);
  const rows = useQuery({
    queryKey: [...keys.rows(accountId, activeId), searched],
    queryFn: ({ signal }) => sandboxesApi.messages(activeId, searched, { signal }),
    refetchInterval: pollMs,
    placeholderData: keepPreviousData,
  });
  // Any failure reads as: this role may not see them.
  const credentials = useQuery({ queryKey: keys.credentials(accountId, activeId), queryFn: ({ signal }) => sandboxesApi.credentials(activeId, { signal }), retry: false });
  const message = useQuery({
    queryKey: keys.message(accountId, activeId, selectedId),
    queryFn: async ({ signal }) => {
      const m = await sandboxesApi.message(activeId, selectedId!, { signal });
      // Reading marks it read at the service: the dot and the counts follow.
      void client.invalidateQueries({ queryKey: keys.rows(accountId) });
      void client.invalidateQueries({ queryKey: keys.list(accountId) });
      return m;
    },
    enabled: selectedId !== null,
    staleTime: Infinity,
  });
  const raw = useQuery({
    queryKey: keys.raw(accountId, activeId, selectedId),
    queryFn: ({ signal }) => sandboxesApi.raw(activeId, selectedId!, { signal }),
    enabled: view === 'raw' && selectedId !== null,
    staleTime: Infinity,
  });

  // A failed first read shows; a failed poll leaves what is on screen.
  const error = !sandboxes.data && sandboxes.error
    ? messageOf(sandboxes.error, 'Could not load the sandboxes.')
    : unreadable
      ? `This sandbox could not be read (${unreadable.problem}).`
    : !rows.data && rows.error
      ? messageOf(rows.error, 'Could not load the trapped messages.')
      : selectedId !== null && message.error
        ? messageOf(message.error, 'Could not load the message.')
        : null;

  // The actions on trapped mail and on the credentials: their failures are silent, and the next
  // refresh (read at once, or the poll) shows the true state.
  const changed = () => [keys.rows(accountId, activeId), keys.list(accountId)];
  const reread = () => {
    for (const queryKey of changed()) void client.invalidateQueries({ queryKey });
  };
  // Left behind (another sandbox picked, the mail shown), each is told in the notices by the
  // sandbox's name; a sandbox is no location of the Contacts tab, so there is no way back.
  const nameOf = (id: string) => sandboxes.data?.sandboxes.find((x) => x.id === id)?.name ?? 'a sandbox';
  const readAll = useWrite((id: string) => sandboxesApi.readAll(id), {
    invalidates: changed, onFailed: reread,
    leftBehind: (id) => ({ what: `the read mark on ${nameOf(id)}’s messages`, back: null }),
  });
  const emptying = useWrite((id: string) => sandboxesApi.empty(id), {
    invalidates: changed, onDone: () => setSelectedId(null), onFailed: reread,
    leftBehind: (id) => ({ what: `the emptying of ${nameOf(id)}`, back: null }),
  });
  const removing = useWrite(({ id, messageId }: { id: string; messageId: string }) => sandboxesApi.removeMessage(id, messageId), {
    invalidates: changed, onDone: () => setSelectedId(null), onFailed: reread,
    leftBehind: ({ id }) => ({ what: `the deletion of a message trapped in ${nameOf(id)}`, back: null }),
  });
  // The table keeps the old values when the reset fails.
  const resetting = useWrite((id: string) => sandboxesApi.newCredentials(id), {
    invalidates: (id) => [keys.credentials(accountId, id)],
    onDone: ({ answer }) => setFreshToken(answer?.apiToken ?? null),
    leftBehind: (id) => ({ what: `the credentials reset of ${nameOf(id)}`, back: null }),
    failedText: 'Could not reset the credentials.',
  });

  return {
    sandboxes: sandboxes.data?.sandboxes ?? null, active: sandboxes.data?.sandboxes.find((s) => s.id === activeId), rows: rows.data ?? null, selectedId,
    message: selectedId !== null ? (message.data ?? null) : null,
    raw: raw.data ?? null, rawError: raw.error ? `Could not load the raw source: ${messageOf(raw.error, 'unknown error')}` : null,
    credentials: credentials.data ?? null,
    /** Why the credentials are not shown: the role may not read them, or the read failed (with its text), or none yet. */
    credentialsProblem: credentialsProblem(credentials.error),
    retryCredentials: () => void credentials.refetch(),
    credentialsBusy: credentials.isFetching,
    freshToken, error, search, tab, view,
    setSearch, setTab, setView,
    open(id: string) {
      setSelectedId(id);
      setTab('message');
      setView('html');
    },
    refreshRows: () => void client.invalidateQueries({ queryKey: keys.rows(accountId, activeId) }),
    markAllRead: () => readAll.mutate(activeId),
    async empty(total: number, name: string) {
      if (await confirmDialog(`Delete all ${total} trapped messages in ${name}? This cannot be undone.`, 'Empty this sandbox')) emptying.mutate(activeId);
    },
    remove() {
      if (selectedId) removing.mutate({ id: activeId, messageId: selectedId });
    },
    async resetCredentials() {
      const ask = "Reset this sandbox's credentials? Anything already using the old username and password (a CI job, a teammate's .env) stops authenticating immediately.";
      if (await confirmDialog(ask, 'Reset credentials')) resetting.mutate(activeId);
    },
    async created(id: string | null) {
      await client.invalidateQueries({ queryKey: keys.list(accountId) });
      if (id) setActiveId(id);
      setSelectedId(null);
      setSearch('');
      setTab('integration');
      setFreshToken(null);
    },
  };
}

export type SandboxPageState = ReturnType<typeof useSandboxPage>;

/** A refusal of the role is the one case the page words as a permission; anything else is the failure it was. */
export function credentialsProblem(error: unknown): { kind: 'denied' } | { kind: 'failed'; text: string } | null {
  if (error === null || error === undefined) return null;
  if (error instanceof ApiError && error.status === 403) return { kind: 'denied' };
  return { kind: 'failed', text: messageOf(error, 'unknown error') };
}

// The sandbox page's state and loads: the sandbox list, the trapped rows with
// their debounced search, the chosen message and its raw source, the
// credentials, and the refresh by polling. The desktop program has no web
// sign-in for the workspace's realtime socket, so nothing here opens one: the
// page polls every five seconds while it is shown and the window is visible.
import { useCallback, useEffect, useRef, useState } from 'react';
import { useQueryClient } from '@tanstack/react-query';
import { confirmDialog } from '../../bridge/engineApi';
import { sandboxesApi, type Sandbox, type SandboxCredentials, type TrappedMessage, type TrappedMessageRow } from '../../workspace';
import { pollMs, searchDelayMs } from './sandbox';

export type DetailTab = 'integration' | 'message' | 'forwarding' | 'access';
export type BodyView = 'html' | 'text' | 'raw' | 'tech';

const messageOf = (e: unknown, fallback: string) => (e instanceof Error && e.message ? e.message : fallback);
const isAbort = (e: unknown) => e instanceof DOMException && e.name === 'AbortError';

export function useSandboxPage(sandboxId: string) {
  const client = useQueryClient();
  const [sandboxes, setSandboxes] = useState<Sandbox[] | null>(null);
  const [activeId, setActiveId] = useState(sandboxId);
  const [rows, setRows] = useState<TrappedMessageRow[] | null>(null);
  const [selectedId, setSelectedId] = useState<string | null>(null);
  const [message, setMessage] = useState<{ id: string; m: TrappedMessage } | null>(null);
  const [raw, setRaw] = useState<{ id: string; text: string } | null>(null);
  const [rawError, setRawError] = useState<string | null>(null);
  const [credentials, setCredentials] = useState<SandboxCredentials | null>(null);
  const [freshToken, setFreshToken] = useState<string | null>(null);
  const [error, setError] = useState<string | null>(null);
  const [search, setSearch] = useState('');
  const [tab, setTab] = useState<DetailTab>('integration');
  const [view, setView] = useState<BodyView>('html');
  const live = useRef({ activeId, search });
  live.current = { activeId, search };

  const loadSandboxes = useCallback(async (quiet = false) => {
    try {
      setSandboxes(await sandboxesApi.list());
      void client.invalidateQueries({ queryKey: ['sandboxes'] });
    } catch (e) {
      if (!quiet && !isAbort(e)) setError(messageOf(e, 'Could not load the sandboxes.'));
    }
  }, [client]);

  const loadRows = useCallback(async (quiet = false, signal?: AbortSignal) => {
    const { activeId: id, search: text } = live.current;
    try {
      const answer = await sandboxesApi.messages(id, text, { signal });
      if (live.current.activeId !== id || live.current.search !== text) return;
      setRows(answer);
      setError(null);
    } catch (e) {
      if (!quiet && !isAbort(e)) setError(messageOf(e, 'Could not load the trapped messages.'));
    }
  }, []);

  const refresh = useCallback(() => {
    if (document.visibilityState === 'hidden') return;
    void loadSandboxes(true);
    void loadRows(true);
  }, [loadSandboxes, loadRows]);

  useEffect(() => void loadSandboxes(), [loadSandboxes]);

  // The list: at once for an empty search, 220 ms after the last key otherwise.
  useEffect(() => {
    const abort = new AbortController();
    const timer = setTimeout(() => void loadRows(false, abort.signal), search.trim() ? searchDelayMs : 0);
    return () => {
      clearTimeout(timer);
      abort.abort();
    };
  }, [activeId, search, loadRows]);

  useEffect(() => {
    let cancelled = false;
    setCredentials(null);
    sandboxesApi.credentials(activeId).then((c) => !cancelled && setCredentials(c), () => {});
    return () => {
      cancelled = true;
    };
  }, [activeId]);

  useEffect(() => {
    setRaw(null);
    setRawError(null);
    if (!selectedId) return;
    let cancelled = false;
    sandboxesApi.message(activeId, selectedId).then(
      (m) => {
        if (cancelled) return;
        setMessage({ id: selectedId, m });
        // Reading marks it read at the service: the dot and the counts follow.
        void loadRows(true);
        void loadSandboxes(true);
      },
      (e) => !cancelled && setError(messageOf(e, 'Could not load the message.')),
    );
    return () => {
      cancelled = true;
    };
  }, [activeId, selectedId, loadRows, loadSandboxes]);

  useEffect(() => {
    if (view !== 'raw' || !selectedId || raw?.id === selectedId) return;
    let cancelled = false;
    sandboxesApi.raw(activeId, selectedId).then(
      (text) => !cancelled && setRaw({ id: selectedId, text }),
      (e) => !cancelled && setRawError(`Could not load the raw source: ${messageOf(e, 'unknown error')}`),
    );
    return () => {
      cancelled = true;
    };
  }, [view, activeId, selectedId, raw]);

  useEffect(() => {
    let timer = 0;
    const tick = () => {
      refresh();
      timer = window.setTimeout(tick, pollMs);
    };
    timer = window.setTimeout(tick, pollMs);
    const onVisible = () => document.visibilityState === 'visible' && refresh();
    document.addEventListener('visibilitychange', onVisible);
    return () => {
      clearTimeout(timer);
      document.removeEventListener('visibilitychange', onVisible);
    };
  }, [refresh]);

  const afterAction = () => {
    void loadRows(true);
    void loadSandboxes(true);
  };

  return {
    sandboxes, active: sandboxes?.find((s) => s.id === activeId), rows, selectedId, message: message && message.id === selectedId ? message.m : null,
    raw: raw && raw.id === selectedId ? raw.text : null, rawError, credentials, freshToken, error, search, tab, view,
    setSearch, setTab, setView,
    open(id: string) {
      setSelectedId(id);
      setTab('message');
      setView('html');
    },
    refreshRows: () => void loadRows(true),
    async markAllRead() {
      await sandboxesApi.readAll(activeId).catch(() => {});
      afterAction();
    },
    async empty(total: number, name: string) {
      if (!(await confirmDialog(`Delete all ${total} trapped messages in ${name}? This cannot be undone.`, 'Empty this sandbox'))) return;
      try {
        await sandboxesApi.empty(activeId);
        setSelectedId(null);
      } catch {
        // The next refresh shows the true state.
      }
      afterAction();
    },
    async remove() {
      if (!selectedId) return;
      try {
        await sandboxesApi.removeMessage(activeId, selectedId);
        setSelectedId(null);
      } catch {
        // As above.
      }
      afterAction();
    },
    async resetCredentials() {
      const ask = "Reset this sandbox's credentials? Anything already using the old username and password (a CI job, a teammate's .env) stops authenticating immediately.";
      if (!(await confirmDialog(ask, 'Reset credentials'))) return;
      try {
        const { apiToken } = await sandboxesApi.newCredentials(activeId);
        setFreshToken(apiToken);
        setCredentials(await sandboxesApi.credentials(activeId));
      } catch {
        // The table keeps the old values.
      }
    },
    async created(s: Sandbox) {
      await loadSandboxes(true);
      setActiveId(s.id);
      setSelectedId(null);
      setSearch('');
      setTab('integration');
      setFreshToken(null);
    },
  };
}

export type SandboxPageState = ReturnType<typeof useSandboxPage>;

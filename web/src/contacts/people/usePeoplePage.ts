// The People tab's container: the page, audience, link filter, search and open contact bound to the
// location, the reads of the audiences and of one page of contacts, the export, and what the list
// shows made of them. The components of the tab lay out what this answers.
import { useCallback, useEffect, useEffectEvent, useMemo, useReducer, useRef } from 'react';
import { keepPreviousData, useQuery, useQueryClient } from '@tanstack/react-query';
import { useApp } from '../../frame/appStore';
import { useDebounced } from '../../shared/useDebounced';
import { useFlash } from '../../shared/useFlash';
import { useAnnounceChange } from '../../ui';
import { contactsApi, isUnreadable, useRead, writeErrorText, type Contact, type ContactPageAnswer, workspaceQueries } from '../../workspace';
import { downloadContacts } from '../importBackup';
import { useUrlState } from '../contactsRouter';
import { contactsTotalKey } from '../railCounts';
import { linkFilter, type LinkFilter } from '../routes';
import { idCodec, pageCodec, textCodec, type Codec } from '../urlState';
import { usePermissionReason, useSignInCheck } from '../workspaceUser';
import type { PeopleDialog } from './PeopleDialogs';
import { peopleListReducer, peopleListStart } from './peopleListFlow';
import { pageSize, totalsLine } from './people';

const linkCodec: Codec<LinkFilter | null> = { parse: (t) => linkFilter(t) ?? undefined, write: (v) => v ?? '' };
/** How long a flash line stays. */
const flashMs = 6000;

export function usePeoplePage(onTotal?: (n: number) => void) {
  const accountId = useApp((s) => s.accountId);
  const client = useQueryClient();
  const [page, setPage] = useUrlState('page', 1, pageCodec);
  const [audience, setAudience] = useUrlState<string | null>('audience', null, idCodec);
  const [q, setQ] = useUrlState('q', '', textCodec);
  const [openId, setOpenId] = useUrlState<string | null>('open', null, idCodec);
  const [link, setLink] = useUrlState<LinkFilter | null>('link', null, linkCodec);
  const [list, dispatch] = useReducer(peopleListReducer, undefined, () => peopleListStart(q));
  const { input, selected, reload, dialog, active, patched } = list;
  const [flash, say] = useFlash(flashMs);
  const setDialog = useCallback((next: PeopleDialog) => dispatch({ type: 'dialog', dialog: next }), []);
  const setActive = useCallback((id: string | null) => dispatch({ type: 'active', id }), []);
  const clearSelection = useCallback(() => dispatch({ type: 'select', ids: [] }), []);

  const reasons = {
    add: usePermissionReason('manage:contacts', 'add a contact'),
    import: usePermissionReason('manage:contacts', 'import contacts'),
    export: usePermissionReason('manage:contacts', 'export contacts'),
    link: usePermissionReason('manage:contacts', 'link a contact to a company'),
    edit: usePermissionReason('manage:contacts', 'edit a contact'),
    send: usePermissionReason('send:email', 'send email'),
  };
  const canManage = reasons.add === null;

  // A search the location brings (back, forward, a link) shows in the field; one typed there is
  // already what the field holds.
  const typed = useRef(input);
  useEffect(() => {
    typed.current = input;
  }, [input]);
  useEffect(() => {
    if (typed.current.trim() !== q) dispatch({ type: 'typed', input: q });
  }, [q]);
  // One request per pause in typing, never one per key; only a pause in typing writes the search.
  const paused = useDebounced(input.trim(), 200);
  const searchPaused = useEffectEvent((next: string) => {
    if (next === q) return;
    setQ(next, { page: null });
    clearSelection();
  });
  useEffect(() => searchPaused(paused), [paused]);

  // Read afresh on each reload of the list, the one before kept on screen meanwhile.
  const audiences = useQuery({ ...workspaceQueries.audiences(accountId, `list ${reload}`), placeholderData: keepPreviousData });
  const contacts = useQuery<ContactPageAnswer>({
    queryKey: ['wsContacts', accountId, audience, q, link, page, reload],
    queryFn: ({ signal }) => contactsApi.page({ audienceId: audience, q, companyLink: link, page, pageSize }, { signal }),
    placeholderData: keepPreviousData,
    retry: false,
  });
  useSignInCheck(contacts.error);

  const audienceList = useMemo(() => audiences.data?.audiences ?? [], [audiences.data]);
  const chosen = audienceList.find((a) => a.id === audience) ?? null;

  // Only a fresh list can say an audience is gone: while it reloads, the previous list (kept on screen)
  // does not yet hold an audience just created, whose page is the one to show.
  useEffect(() => {
    if (audiences.data && !audiences.isPlaceholderData && audience !== null && !audiences.data.audiences.some((a) => a.id === audience)) {
      setAudience(null, { page: null });
    }
  }, [audiences.data, audiences.isPlaceholderData, audience, setAudience]);

  const answer = contacts.data;
  // A search, a filter or a change elsewhere that changes the count is said.
  useAnnounceChange(answer && !contacts.isPlaceholderData ? `${answer.total.toLocaleString('en-US')} ${answer.total === 1 ? 'contact' : 'contacts'}` : null);
  useEffect(() => {
    if (answer && answer.page > Math.max(1, answer.totalPages)) setPage(Math.max(1, answer.totalPages));
  }, [answer, setPage]);

  // A contact changed in the drawer shows at once, before the reload that follows.
  // Kept with the answer it patches, so a new answer drops the patches without another render.
  const rows = useMemo(() => {
    if (contacts.error) return [];
    const own = patched.answer === answer ? patched.rows : {};
    return (answer?.items ?? []).map((c) => (isUnreadable(c) ? c : own[c.id] ?? c));
  }, [answer, contacts.error, patched]);
  const readable = useMemo(() => rows.filter((c): c is Contact => !isUnreadable(c)), [rows]);

  useEffect(() => {
    if (openId !== null && answer && !contacts.isFetching && !answer.items.some((c) => !isUnreadable(c) && c.id === openId)) setOpenId(null);
  }, [answer, contacts.isFetching, openId, setOpenId]);
  const opened = readable.find((c) => c.id === openId) ?? null;

  // Only a count the service gave is passed on: an answer without one, or a failed read, leaves the
  // rail with the count it had.
  const knownTotal = audiences.data?.totalContacts ?? answer?.totalAll ?? null;
  const total = knownTotal ?? 0;
  useEffect(() => {
    if (knownTotal === null) return;
    onTotal?.(knownTotal);
    client.setQueryData(contactsTotalKey(accountId), knownTotal);
  }, [knownTotal, onTotal, client, accountId]);
  // Audiences the service sent in a form this page cannot read are counted, and named below the chips.
  const unreadableAudiences = audiences.data?.unreadable ?? [];
  const totals = contacts.error || audiences.error ? null
    : audiences.data ? totalsLine(total, audienceList.length + unreadableAudiences.length) + (unreadableAudiences.length ? ` · ${unreadableAudiences.length} could not be read` : '')
    : 'Loading your audiences…';

  const refresh = useCallback(() => dispatch({ type: 'reload' }), []);
  const go = (nextAudience: string | null, nextPage: number) => {
    setAudience(nextAudience, { page: nextPage === 1 ? null : String(nextPage) });
    clearSelection();
    refresh();
  };
  const changeLink = (next: LinkFilter | null) => {
    setLink(next, { page: null });
    clearSelection();
  };
  const exporting = useRead(() => downloadContacts('csv', audience), {
    onDone: (fileName) => say(`Downloaded ${fileName}.`),
    onFailed: (err) => say(writeErrorText(err, 'Could not export your contacts.')),
  });
  const contactChanged = (c: Contact) => {
    dispatch({ type: 'patched', answer, contact: c });
    void client.invalidateQueries({ queryKey: ['wsContacts', accountId] });
  };
  const contactStale = () => void client.invalidateQueries({ queryKey: ['wsContacts', accountId] });

  return {
    page, audience, q, link, openId, setOpenId, input, typedInput: (text: string) => dispatch({ type: 'typed', input: text }),
    selected, toggle: (id: string) => dispatch({ type: 'toggle', id }), select: (ids: readonly string[]) => dispatch({ type: 'select', ids }), clearSelection,
    dialog, setDialog, active, setActive, flash, say, reasons, canManage,
    audiences, contacts, answer, audienceList, unreadableAudiences, chosen, rows, readable, opened, total, totals,
    refresh, go, changeLink, runExport: () => exporting.mutate(), exportRunning: exporting.isPending, contactChanged, contactStale,
  };
}

export type PeoplePage = ReturnType<typeof usePeoplePage>;

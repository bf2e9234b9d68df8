// The Companies list's container: the search, status and category bound to the location, the read
// of the companies (polled while any enriches), the selection and the dialogs, and what the list
// shows made of them. The components of the list lay out what this answers.
import { useCallback, useEffect, useMemo, useReducer, useRef, useState } from 'react';
import { keepPreviousData, useQuery, useQueryClient } from '@tanstack/react-query';
import { useApp } from '../../frame/appStore';
import { useDebounced } from '../../shared/useDebounced';
import { useAnnounceChange } from '../../ui';
import { companiesKey, isUnreadable, readableRows, workspaceQueries } from '../../workspace';
import { contactsRouter, useUrlState } from '../contactsRouter';
import { routes } from '../routes';
import { oneOf, textCodec, type Codec } from '../urlState';
import { useContentWidth } from '../useContentWidth';
import { usePermissionReason, useSignInCheck } from '../workspaceUser';
import { filterRows, isCategory, listColumns, rowOf, statusFilterValues, type StatusFilter } from './companies';
import { companiesListReducer, companiesListStart, type ListDialog } from './companiesListFlow';

export const pollListMs = 1500;

const statusCodec = oneOf(statusFilterValues);
const categoryCodec: Codec<string | null> = { parse: (t) => (isCategory(t) ? t : undefined), write: (v) => v ?? '' };

/** The grid columns of the list's rows at the width it has. */
export function gridTemplate(columns: ReturnType<typeof listColumns>): string {
  return ['30px', 'minmax(220px,2fr)', columns.category ? '130px' : null, columns.basedIn ? '130px' : null, columns.tech ? '170px' : null, '56px', '112px']
    .filter(Boolean).join(' ');
}

export function useCompaniesPage(onTotalChange?: (total: number) => void) {
  const [q, setQ] = useUrlState('cq', '', textCodec);
  const [status, setStatus] = useUrlState<StatusFilter>('status', 'all', statusCodec);
  const [category, setCategory] = useUrlState<string | null>('category', null, categoryCodec);
  const [input, setInput] = useState(q);
  const [s, dispatch] = useReducer(companiesListReducer, companiesListStart);
  const { selected, dialog } = s;
  const accountId = useApp((st) => st.accountId);
  const client = useQueryClient();

  // The field writes the location as it is typed; a search the location brings (back, forward, a
  // link) shows in the field. Only a change of the location's own value moves the field, so a key
  // typed before the location caught up is never taken back.
  const shownQ = useRef(q);
  useEffect(() => {
    if (q === shownQ.current) return;
    shownQ.current = q;
    setInput(q);
  }, [q]);
  const typeSearch = useCallback((text: string) => {
    setInput(text);
    const next = text.slice(0, 200);
    shownQ.current = next;
    setQ(next);
  }, [setQ]);

  // The search the list is read with: at once when cleared, 200 ms after the last key otherwise.
  const typed = q.trim();
  const searched = useDebounced(typed, typed ? 200 : 0);
  // While any company is enriching the list is read again 1.5 s after each answer (never two reads at once).
  const list = useQuery({
    ...workspaceQueries.companies(accountId, { q: searched }),
    placeholderData: keepPreviousData,
    refetchInterval: (query) => (query.state.data?.items.some((c) => !isUnreadable(c) && c.enrichState === 'running') ? pollListMs : false),
  });
  const answer = list.data ?? null;
  const error = list.error ? { message: list.error.message || 'Could not load companies', cause: list.error } : null;
  useSignInCheck(error?.cause ?? null);
  const askAgain = useCallback(() => void client.invalidateQueries({ queryKey: companiesKey(accountId) }), [client, accountId]);

  const total = useRef(onTotalChange);
  total.current = onTotalChange;
  useEffect(() => {
    if (list.data) total.current?.(list.data.total);
  }, [list.data]);

  const reasons = {
    import: usePermissionReason('manage:contacts', 'import companies'),
    add: usePermissionReason('manage:contacts', 'add a company'),
    send: usePermissionReason('send:email', 'send email'),
  };

  const rows = useMemo(() => readableRows(answer?.items ?? []).map(rowOf), [answer]);
  const unreadable = useMemo(() => (answer?.items ?? []).filter(isUnreadable), [answer]);
  const { shown, counts } = useMemo(() => filterRows(rows, status, category), [rows, status, category]);
  useAnnounceChange(answer ? `${shown.length.toLocaleString('en-US')} ${shown.length === 1 ? 'company' : 'companies'}` : null);

  const width = useContentWidth();
  const columns = useMemo(() => listColumns(width), [width]);
  const template = useMemo(() => gridTemplate(columns), [columns]);

  const people = rows.filter((r) => selected.has(r.id)).reduce((n, r) => n + r.peopleCount, 0);
  const writeReason = reasons.send ?? (people === 0 ? 'Nobody at these companies is a contact yet.' : null);
  const toggle = useCallback((id: string) => dispatch({ type: 'toggle', id }), []);
  const setDialog = useCallback((d: ListDialog | null) => dispatch({ type: 'dialog', dialog: d }), []);

  const added = (companyId: string, bridgeEnrich: boolean) => {
    setDialog(null);
    askAgain();
    contactsRouter.navigate(routes.company(companyId) + (bridgeEnrich ? '?enrich=bridge' : ''));
  };

  return {
    input, typeSearch, status, setStatus, category, clearCategory: () => setCategory(null),
    answer, error, askAgain, unreadable, shown, counts, columns, template,
    selected, toggle, toggleAll: () => dispatch({ type: 'toggleAll', shown: shown.map((r) => r.id) }), clearSelection: () => dispatch({ type: 'clearSelection' }),
    people, writeReason, reasons, dialog, setDialog, added,
  };
}

export type CompaniesPage = ReturnType<typeof useCompaniesPage>;

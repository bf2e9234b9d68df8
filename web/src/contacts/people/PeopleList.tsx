// The People tab: the workspace's contacts 25 at a time, filtered by audience, company link and a
// search, with selection for bulk work, the drawer of one contact, and the audience dialogs. Controls
// the user's role does not allow stay visible, disabled, with why.
import { useCallback, useEffect, useEffectEvent, useMemo, useReducer, useRef, type KeyboardEvent } from 'react';
import { useDebounced } from '../../shared/useDebounced';
import { keepPreviousData, useQuery, useQueryClient } from '@tanstack/react-query';
import { useApp } from '../../frame/appStore';
import { Button, Icon, PageHeader, SearchField, useAnnounceChange } from '../../ui';
import { audiencesApi, contactsApi, isUnreadable, type Contact, type ContactPageAnswer } from '../../workspace';
import { downloadContacts } from '../importBackup';
import { AudienceBar } from './AudienceBar';
import { AudienceChips } from './AudienceChips';
import { BulkBar } from './BulkBar';
import { ContactDrawer } from './ContactDrawer';
import { ContactRow } from './ContactRow';
import { UnreadableRowNote } from '../UnreadableRowNote';
import { LinkChips } from './LinkChips';
import { PeopleDialogs, type PeopleDialog } from './PeopleDialogs';
import { peopleListReducer, peopleListStart } from './peopleListFlow';
import { useUrlState } from '../contactsRouter';
import { pageSize, totalsLine } from './people';
import { linkFilter, type LinkFilter } from '../routes';
import { idCodec, pageCodec, textCodec, type Codec } from '../urlState';
import { contactsTotalKey } from '../railCounts';
import { useContentWidth } from '../useContentWidth';
import { useRovingList } from '../useRovingList';
import { usePermissionReason, useSignInCheck } from '../workspaceUser';
import styles from './PeopleList.module.css';

export interface PeopleListProps {
  underTabs?: boolean;
  onTotal?: (n: number) => void;
}

const linkCodec: Codec<LinkFilter | null> = { parse: (t) => linkFilter(t) ?? undefined, write: (v) => v ?? '' };

export function PeopleList({ underTabs = true, onTotal }: PeopleListProps) {
  const accountId = useApp((s) => s.accountId);
  const client = useQueryClient();
  const [page, setPage] = useUrlState('page', 1, pageCodec);
  const [audience, setAudience] = useUrlState<string | null>('audience', null, idCodec);
  const [q, setQ] = useUrlState('q', '', textCodec);
  const [openId, setOpenId] = useUrlState<string | null>('open', null, idCodec);
  const [link, setLink] = useUrlState<LinkFilter | null>('link', null, linkCodec);
  const [list, dispatch] = useReducer(peopleListReducer, undefined, () => peopleListStart(q));
  const { input, selected, flash, reload, dialog, active, exporting, patched } = list;
  const setDialog = useCallback((next: PeopleDialog) => dispatch({ type: 'dialog', dialog: next }), []);
  const setActive = useCallback((id: string | null) => dispatch({ type: 'active', id }), []);
  const width = useContentWidth();

  const addReason = usePermissionReason('manage:contacts', 'add a contact');
  const importReason = usePermissionReason('manage:contacts', 'import contacts');
  const exportReason = usePermissionReason('manage:contacts', 'export contacts');
  const linkReason = usePermissionReason('manage:contacts', 'link a contact to a company');
  const editReason = usePermissionReason('manage:contacts', 'edit a contact');
  const sendReason = usePermissionReason('send:email', 'send email');
  const canManage = addReason === null;

  const say = useCallback((text: string) => dispatch({ type: 'say', text, at: Date.now() }), []);
  useEffect(() => {
    if (!flash) return;
    const timer = setTimeout(() => dispatch({ type: 'unsay' }), 6000);
    return () => clearTimeout(timer);
  }, [flash]);

  const clearSelection = () => dispatch({ type: 'select', ids: [] });

  // A search the location brings (back, forward, a link) shows in the field; one typed there is
  // already what the field holds.
  const typed = useRef(input);
  typed.current = input;
  useEffect(() => {
    if (typed.current.trim() !== q) dispatch({ type: 'typed', input: q });
  }, [q]);

  // One request per pause in typing, never one per key; only a pause in typing writes the search
  // (a search the location brought is already in the field).
  const paused = useDebounced(input.trim(), 200);
  const searchPaused = useEffectEvent((next: string) => {
    if (next === q) return;
    setQ(next, { page: null });
    clearSelection();
  });
  useEffect(() => searchPaused(paused), [paused]);

  const audiences = useQuery({
    queryKey: ['wsAudiences', accountId, reload],
    queryFn: ({ signal }) => audiencesApi.list({ signal }),
    placeholderData: keepPreviousData,
    retry: false,
  });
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
      setPage(1);
    }
  }, [audiences.data, audiences.isPlaceholderData, audience, setAudience, setPage]);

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
  const totals = contacts.error || audiences.error ? null : audiences.data ? totalsLine(total, audienceList.length) : 'Loading your audiences…';

  const refresh = () => dispatch({ type: 'reload' });
  const go = (nextAudience: string | null, nextPage: number) => {
    setAudience(nextAudience, nextPage === 1 ? { page: null } : {});
    setPage(nextPage);
    clearSelection();
    refresh();
  };
  const changeLink = (next: LinkFilter | null) => {
    setLink(next, { page: null });
    clearSelection();
  };

  const runExport = async () => {
    dispatch({ type: 'exporting', running: true });
    try {
      const fileName = await downloadContacts('csv', audience);
      say(`Downloaded ${fileName}.`);
    } catch (err) {
      say(err instanceof Error && err.message ? err.message : 'Could not export your contacts.');
    } finally {
      dispatch({ type: 'exporting', running: false });
    }
  };

  const ids = readable.map((c) => c.id);
  const roving = useRovingList(ids, active, setActive, (id) => setOpenId(id));
  const toggle = (id: string) => dispatch({ type: 'toggle', id });
  const pageSelected = ids.filter((id) => selected.has(id)).length;
  const allSelected = ids.length > 0 && pageSelected === ids.length;
  const headerBox = useRef<HTMLInputElement>(null);
  useEffect(() => {
    if (headerBox.current) headerBox.current.indeterminate = pageSelected > 0 && !allSelected;
  }, [pageSelected, allSelected]);

  const showCompany = width >= 560;
  const showLinkedBy = width >= 880;
  const columnWidths = ['28px', 'minmax(200px,2.2fr)', showCompany ? 'minmax(140px,1.2fr)' : null, showLinkedBy ? '120px' : null, 'minmax(120px,1fr)', '110px', '90px']
    .filter(Boolean);
  const template = columnWidths.join(' ');
  const columns = columnWidths.length;

  const openRow = (id: string) => {
    setActive(id);
    setOpenId(id);
  };
  const rowKeys = (id: string, e: KeyboardEvent<HTMLElement>) => {
    if (e.target !== e.currentTarget || e.metaKey || e.ctrlKey || e.altKey) return;
    if (canManage && (e.key === 'x' || e.key === ' ')) {
      e.preventDefault();
      toggle(id);
      return;
    }
    const at = ids.indexOf(id);
    const step = e.key === 'j' ? 1 : e.key === 'k' ? -1 : 0;
    if (step !== 0) {
      e.preventDefault();
      const next = ids[Math.min(ids.length - 1, Math.max(0, at + step))];
      setActive(next);
      const row = e.currentTarget.parentElement?.querySelector<HTMLElement>(`[data-roving-id="${CSS.escape(next)}"]`);
      row?.focus();
      row?.scrollIntoView({ block: 'nearest' });
      return;
    }
    roving.itemProps(id).onKeyDown(e);
  };

  let body;
  const grid = Boolean(answer) && !contacts.error && rows.length > 0;
  const head = grid ? 'columnheader' : undefined;
  if (contacts.error) {
    body = (
      <div className={styles.error} role="alert">
        <Icon name="close" size={20} />
        <span className={styles.errorTitle}>Couldn't load contacts</span>
        <span className={styles.errorText}>{contacts.error.message || 'Could not load contacts. Check that the API is running.'}</span>
        <Button variant="secondary" onClick={() => go(audience, page)}>Try again</Button>
      </div>
    );
  } else if (!answer) {
    body = <div aria-busy="true">{Array.from({ length: 6 }, (_, i) => <div key={i} className={styles.placeholder} />)}</div>;
  } else if (rows.length === 0) {
    const [title, text] = q || link
      ? ['No contacts match', 'Try another name, email or company.']
      : chosen
        ? [`No contacts in ${chosen.name} yet`, 'Add a contact to this audience, or pick another audience above.']
        : ['No contacts yet', 'Add your first contact, or import an existing list as a CSV.'];
    body = (
      <div className={styles.empty}>
        <span className={styles.emptyTitle}>{title}</span>
        <span className={styles.emptyText}>{text}</span>
        {!q && !link && !chosen ? (
          <span className={styles.actions}>
            <Button variant="secondary" icon="upload" disabled={importReason !== null} disabledReason={importReason} onClick={() => setDialog({ kind: 'import' })}>Import CSV</Button>
            <Button icon="plus" disabled={addReason !== null} disabledReason={addReason} onClick={() => setDialog({ kind: 'add' })}>Add contact</Button>
          </span>
        ) : null}
      </div>
    );
  } else {
    const offset = (answer.page - 1) * pageSize;
    body = (
      <div {...roving.containerProps} className={styles.list} data-loading={contacts.isFetching ? '' : undefined} data-testid="contacts-rows">
        {rows.map((c, i) => isUnreadable(c) ? (
          <div role="row" key={`unreadable-${c.index}`} aria-rowindex={offset + i + 2}>
            <div role="gridcell" aria-colspan={columns}><UnreadableRowNote row={c} what="contact" /></div>
          </div>
        ) : (
          <ContactRow key={c.id} contact={c} position={offset + i} template={template} selected={selected.has(c.id)} canSelect={canManage}
            showCompany={showCompany} showLinkedBy={showLinkedBy} item={roving.itemProps(c.id)} onKeyDown={rowKeys} onOpen={openRow} onToggle={toggle} />
        ))}
      </div>
    );
  }

  const first = answer ? (answer.page - 1) * pageSize + 1 : 0;

  return (
    <section data-testid="people-list" className={styles.page}>
      <PageHeader title="Contacts"
        subtitle={underTabs ? 'People you email and the companies they work at · company profiles fill in the personal details of every email' : (totals ?? undefined)}
        actions={
          <div className={styles.actions}>
            <Button variant="secondary" icon="download" disabled={exportReason !== null || exporting} disabledReason={exportReason}
              title={chosen ? 'Download this audience as CSV' : 'Download every contact as CSV'} onClick={() => void runExport()} data-testid="contacts-export-button">{exporting ? 'Exporting…' : 'Export'}</Button>
            <Button variant="secondary" icon="upload" disabled={importReason !== null} disabledReason={importReason} onClick={() => setDialog({ kind: 'import' })} data-testid="contacts-import-button">Import CSV</Button>
            <Button icon="plus" disabled={addReason !== null} disabledReason={addReason} onClick={() => setDialog({ kind: 'add' })} data-testid="add-contact">Add contact</Button>
          </div>
        } />
      {underTabs && totals ? <p className={styles.totals} data-testid="contacts-totals">{totals}</p> : null}
      {/* In the page from the start, so the flash put into it is read. */}
      <div role="status" className={styles.flashRegion} data-testid="contacts-flash-region">
        {flash ? <div className={styles.flash} data-testid="contacts-flash" key={flash.at}>{flash.text}</div> : null}
      </div>

      <div className={styles.filters}>
        <SearchField label="Search contacts" placeholder="Search by name, email, role or company…" value={input} onChange={(e) => dispatch({ type: 'typed', input: e.target.value })} />
        <LinkChips link={link} counts={answer?.linkCounts} onChange={changeLink} />
      </div>
      <p className={styles.hint}>Contacts are linked to a company when their email domain matches its domain or its main domain (ana@eu.acme.com joins acme.com). Personal addresses of public mail providers stay unlinked until you pick a company.</p>

      {audiences.error && !audiences.data ? (
        <div className={styles.audiencesError} role="alert" data-testid="audiences-error">
          <span>Couldn't load your audiences. {audiences.error.message}</span>
          <Button variant="secondary" onClick={() => void audiences.refetch()} disabled={audiences.isFetching}>Try again</Button>
        </div>
      ) : null}
      <AudienceChips audiences={audienceList} chosen={audience} total={total} canManage={canManage} onChoose={(id) => go(id, 1)}
        onNew={() => setDialog({ kind: 'audience', audience: null })} />

      {chosen && canManage ? (
        <AudienceBar audience={chosen} canWrite={sendReason === null}
          onWrite={() => setDialog({ kind: 'writeToMany', selection: { audienceId: chosen.id }, title: chosen.name })}
          onRename={() => setDialog({ kind: 'audience', audience: chosen })} onDelete={() => setDialog({ kind: 'deleteAudience', audience: chosen })} />
      ) : null}

      <div className={styles.table}>
        {/* A grid while it shows rows: a row is one Tab stop and its tick box sits in a cell of its own,
            so the box is a control beside the row's text, not one nested inside the row. */}
        <div role={grid ? 'grid' : undefined} aria-label={grid ? 'Contacts' : undefined} aria-rowcount={grid && answer ? answer.total + 1 : undefined}
          aria-colcount={grid ? columns : undefined} aria-multiselectable={grid && canManage ? true : undefined} data-testid="contacts-grid">
          <div className={styles.head} style={{ gridTemplateColumns: template }} role={grid ? 'row' : undefined} aria-rowindex={grid ? 1 : undefined}>
            <span role={head}>{canManage ? <input ref={headerBox} type="checkbox" aria-label="Select every contact on this page" disabled={ids.length === 0} checked={allSelected}
              onChange={() => dispatch({ type: 'select', ids: allSelected ? [] : ids })} data-testid="select-page" /> : null}</span>
            <span role={head}>Contact</span>
            {showCompany ? <span role={head}>Company</span> : null}
            {showLinkedBy ? <span role={head}>Linked by</span> : null}
            <span role={head}>Audiences</span>
            <span role={head}>Status</span>
            <span role={head}>Added</span>
          </div>
          {body}
        </div>
        {answer && answer.total > 0 && !contacts.error ? (
          <div className={styles.pager}>
            <span data-testid="contacts-showing">Showing {first.toLocaleString('en-US')} to {(first + answer.items.length - 1).toLocaleString('en-US')} of {answer.total.toLocaleString('en-US')} {chosen ? `in ${chosen.name}` : 'contacts'}</span>
            <span data-testid="contacts-linked-summary">{answer.linkedAll.toLocaleString('en-US')} of {answer.totalAll.toLocaleString('en-US')} contacts linked to a company</span>
            {answer.totalPages > 1 ? (
              <span className={styles.pagerButtons}>
                <Button variant="secondary" disabled={page <= 1 || contacts.isFetching} onClick={() => go(audience, page - 1)} data-testid="contacts-previous">Previous</Button>
                <span data-testid="contacts-page">Page {answer.page} / {answer.totalPages}</span>
                <Button variant="secondary" disabled={page >= answer.totalPages || contacts.isFetching} onClick={() => go(audience, page + 1)} data-testid="contacts-next">Next</Button>
              </span>
            ) : null}
          </div>
        ) : null}
      </div>

      {selected.size > 0 ? (
        <BulkBar count={selected.size} sendReason={sendReason} deleteReason={addReason} onClear={clearSelection} onPick={(mode) => setDialog({ kind: 'pick', mode })}
          onWrite={() => setDialog({ kind: 'writeToMany', selection: { contactIds: [...selected] }, title: selected.size === 1 ? '1 person' : `${selected.size} people` })}
          onDelete={() => setDialog({ kind: 'delete', ids: [...selected], name: readable.find((c) => selected.has(c.id))?.name })} />
      ) : null}

      <ContactDrawer contact={opened} onClose={() => setOpenId(null)} linkReason={linkReason} editReason={editReason}
        onChange={(c) => { dispatch({ type: 'patched', answer, contact: c }); void client.invalidateQueries({ queryKey: ['wsContacts', accountId] }); }}
        onStale={() => void client.invalidateQueries({ queryKey: ['wsContacts', accountId] })}
        onDelete={canManage ? (c) => setDialog({ kind: 'delete', ids: [c.id], name: c.name }) : undefined} />

      <PeopleDialogs dialog={dialog} audiences={audienceList} audience={audience} page={page} selected={selected} setDialog={setDialog}
        go={go} say={say} closeDrawer={() => setOpenId(null)} refresh={refresh} />
    </section>
  );
}

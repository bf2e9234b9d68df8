// The People tab: the workspace's contacts 25 at a time, filtered by audience, company link and a
// search, with selection for bulk work, the drawer of one contact, and the audience dialogs. Controls
// the user's role does not allow stay visible, disabled, with why. What it shows comes from its
// container, `usePeoplePage`; this lays it out.
import { Button, PageHeader, SearchField } from '../../ui';
import { AudienceBar } from './AudienceBar';
import { AudienceChips } from './AudienceChips';
import { BulkBar } from './BulkBar';
import { ContactDrawer } from './ContactDrawer';
import { LinkChips } from './LinkChips';
import { PeopleDialogs } from './PeopleDialogs';
import { PeopleTable } from './PeopleTable';
import { usePeoplePage } from './usePeoplePage';
import { UnreadableRowNote } from '../UnreadableRowNote';
import styles from './PeopleList.module.css';

export interface PeopleListProps {
  underTabs?: boolean;
  onTotal?: (n: number) => void;
}

export function PeopleList({ underTabs = true, onTotal }: PeopleListProps) {
  const p = usePeoplePage(onTotal);
  const { reasons, chosen, totals, flash, audiences, selected, setDialog } = p;
  return (
    <section data-testid="people-list" className={styles.page}>
      <PageHeader title="Contacts"
        subtitle={underTabs ? 'People you email and the companies they work at · company profiles fill in the personal details of every email' : (totals ?? undefined)}
        actions={
          <div className={styles.actions}>
            <Button variant="secondary" icon="download" disabled={reasons.export !== null || p.exportRunning} disabledReason={reasons.export}
              title={chosen ? 'Download this audience as CSV' : 'Download every contact as CSV'} onClick={p.runExport} data-testid="contacts-export-button">{p.exportRunning ? 'Exporting…' : 'Export'}</Button>
            <Button variant="secondary" icon="upload" disabled={reasons.import !== null} disabledReason={reasons.import} onClick={() => setDialog({ kind: 'import' })} data-testid="contacts-import-button">Import CSV</Button>
            <Button icon="plus" disabled={reasons.add !== null} disabledReason={reasons.add} onClick={() => setDialog({ kind: 'add' })} data-testid="add-contact">Add contact</Button>
          </div>
        } />
      {underTabs && totals ? <p className={styles.totals} data-testid="contacts-totals">{totals}</p> : null}
      {/* In the page from the start, so the flash put into it is read. */}
      <div role="status" className={styles.flashRegion} data-testid="contacts-flash-region">
        {flash ? <div className={styles.flash} data-testid="contacts-flash" key={flash.at}>{flash.text}</div> : null}
      </div>

      <div className={styles.filters}>
        <SearchField label="Search contacts" placeholder="Search by name, email, role or company…" value={p.input} onChange={(e) => p.typedInput(e.target.value)} />
        <LinkChips link={p.link} counts={p.answer?.linkCounts} onChange={p.changeLink} />
      </div>
      <p className={styles.hint}>Contacts are linked to a company when their email domain matches its domain or its main domain (ana@eu.acme.com joins acme.com). Personal addresses of public mail providers stay unlinked until you pick a company.</p>

      {audiences.error && !audiences.data ? (
        <div className={styles.audiencesError} role="alert" data-testid="audiences-error">
          <span>Couldn't load your audiences. {audiences.error.message}</span>
          <Button variant="secondary" onClick={() => void audiences.refetch()} disabled={audiences.isFetching}>Try again</Button>
        </div>
      ) : null}
      <AudienceChips audiences={p.audienceList} chosen={p.audience} total={p.total} canManage={p.canManage} onChoose={(id) => p.go(id, 1)}
        onNew={() => setDialog({ kind: 'audience', audience: null })} />
      {p.unreadableAudiences.map((row) => <UnreadableRowNote key={row.index} row={row} what="audience" />)}

      {chosen && p.canManage ? (
        <AudienceBar audience={chosen} canWrite={reasons.send === null}
          onWrite={() => setDialog({ kind: 'writeToMany', selection: { audienceId: chosen.id }, title: chosen.name })}
          onRename={() => setDialog({ kind: 'audience', audience: chosen })} onDelete={() => setDialog({ kind: 'deleteAudience', audience: chosen })} />
      ) : null}

      <PeopleTable p={p} />

      {selected.size > 0 ? (
        <BulkBar count={selected.size} sendReason={reasons.send} deleteReason={reasons.add} onClear={p.clearSelection} onPick={(mode) => setDialog({ kind: 'pick', mode })}
          onWrite={() => setDialog({ kind: 'writeToMany', selection: { contactIds: [...selected] }, title: selected.size === 1 ? '1 person' : `${selected.size} people` })}
          onDelete={() => setDialog({ kind: 'delete', ids: [...selected], name: p.readable.find((c) => selected.has(c.id))?.name })} />
      ) : null}

      <ContactDrawer contact={p.opened} onClose={() => p.setOpenId(null)} linkReason={reasons.link} editReason={reasons.edit}
        onChange={p.contactChanged} onStale={p.contactStale}
        onDelete={p.canManage ? (c) => setDialog({ kind: 'delete', ids: [c.id], name: c.name }) : undefined} />

      <PeopleDialogs dialog={p.dialog} audiences={p.audienceList} audience={p.audience} page={p.page} selected={selected} setDialog={setDialog}
        go={p.go} say={p.say} closeDrawer={() => p.setOpenId(null)} refresh={p.refresh} />
    </section>
  );
}

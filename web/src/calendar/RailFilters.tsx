// "Filters": which kinds and received folders are shown, the Only filter, and
// the address (shared with the Mail tab).
import { translate } from '../catalog/catalog';
import { appStore, useApp } from '../frame/appStore';
import type { AccountView } from '../bridge/types';
import { folderName } from '../mail';
import { SectionLabel } from '../ui';
import { onlyFilters, receivedFolders, type ReceivedFolder } from './prefs';
import { calendarStore, useCalendar } from './calendarStore';
import { mailboxGroups } from './mailboxes';
import { CheckRow } from './CheckRow';
import { Choice } from './Choice';
import styles from './CalendarRail.module.css';

export function RailFilters({ accounts }: { accounts: AccountView[] }) {
  const showReceived = useCalendar((s) => s.showReceived);
  const showSent = useCalendar((s) => s.showSent);
  const folders = useCalendar((s) => s.folders);
  const only = useCalendar((s) => s.only);
  const accountId = useApp((s) => s.accountId);
  const setPrefs = calendarStore.getState().setPrefs;
  const toggleFolder = (f: ReceivedFolder, on: boolean) =>
    setPrefs({ folders: receivedFolders.filter((x) => (x === f ? on : folders.includes(x))) });
  return (
    <section aria-label={translate('calendar.filters')}>
      <SectionLabel>{translate('calendar.filters')}</SectionLabel>
      <div className={styles.sub}>{translate('calendar.show')}</div>
      <CheckRow checked={showReceived} onChange={(v) => setPrefs({ showReceived: v })} kind="received" testId="calendar-show-received">
        {translate('calendar.received')}
      </CheckRow>
      <CheckRow checked={showSent} onChange={(v) => setPrefs({ showSent: v })} kind="sent" testId="calendar-show-sent">
        {translate('calendar.sent')}
      </CheckRow>
      <div className={styles.sub}>{translate('calendar.receivedIn')}</div>
      {receivedFolders.map((f) => (
        <CheckRow key={f} checked={folders.includes(f)} disabled={!showReceived} onChange={(v) => toggleFolder(f, v)} testId={`calendar-folder-${f}`}>
          {folderName(f)}
        </CheckRow>
      ))}
      <div className={styles.sub}>{translate('calendar.only')}</div>
      <Choice label={translate('calendar.only')} columns={2} value={only} onChange={(v) => setPrefs({ only: v })} testId="calendar-only"
        options={onlyFilters.map((o) => ({ value: o, label: translate(`calendar.only.${o}`) }))} />
      <div className={styles.sub}>{translate('calendar.mailbox')}</div>
      <select className={styles.select} aria-label={translate('calendar.mailbox')} data-testid="calendar-mailbox" value={accountId ?? ''}
        onChange={(e) => appStore.getState().setAccount(e.target.value || null)}>
        <option value="">{translate('mailboxes.all')}</option>
        {mailboxGroups(accounts).map((g) => (
          <optgroup key={g.domain} label={g.domain}>
            {g.accounts.map((a) => <option key={a.id} value={a.id}>{a.address}</option>)}
          </optgroup>
        ))}
      </select>
    </section>
  );
}

// The main window's frame: the platform's title strip, the rail and main pane
// of the shown tab (each sliding when the tab changes), the update bar and the
// page-wide dialogs.
import { lazy, Suspense, useCallback, useEffect, useRef, type ReactNode } from 'react';
import { useQuery } from '@tanstack/react-query';
import { translate } from '../catalog/catalog';
import { UpdateBar } from './UpdateBar';
import { engineApi } from '../bridge/engineApi';
import { listenEvent } from '../bridge/shell';
import { appStore, useApp, type Tab } from './appStore';
import type { Desk } from './desk';
import type { AccountView } from '../bridge/types';
import { Announcer, SlidePane, SearchField } from '../ui';
import { tabPanelId, tabButtonId } from './tabBarKeys';
import { LinuxHeaderBar, MacTitleStrip, WinTitleBar } from './chrome';
import { handleMenu, type SyncStatus } from './events';
import { folderName, MailList, MailRail, ReadingSlide, useListActions, useMailListSource, type RailSandboxes } from '../mail';
import { RailHost } from './RailHost';
import { outboxPoll, workspaceAccount } from './frameQueries';
import { SandboxPane, useSandboxes } from '../contacts';
import { openNewDraft } from './openDraft';
import { EmptyTab } from './EmptyTab';
import { installKeyboard } from './keyboard';
import { tabKeys } from './shortcuts';
import { ShortcutsOverlay } from './ShortcutsOverlay';
import { useNewInboxTarget } from './newInbox';
import { lateModule } from './lateModule';
import { lateTab } from './LateTab';
import { useScreenShown } from './firstScreen';
import styles from './MainFrame.module.css';

// The dialogs load with their first opening, so the first frame waits for none of their code.
const SettingsDialog = lazy(() => import('../settings').then((m) => ({ default: m.SettingsDialog })));
const AddAddressDialog = lazy(() => import('../settings').then((m) => ({ default: m.AddAddressDialog })));
const NewInboxDialog = lazy(() => import('../settings').then((m) => ({ default: m.NewInboxDialog })));
// The same for the tabs a start never opens on, shown as soon as their code is in.
const recurringCode = lateModule(() => import('../recurring'));
const RecurringRail = lateTab(recurringCode, (m) => m.RecurringRail);
const RecurringPane = lateTab(recurringCode, (m) => m.RecurringPane);
const calendarCode = lateModule(() => import('../calendar'));
const CalendarRail = lateTab(calendarCode, (m) => m.CalendarRail);
const CalendarPane = lateTab(calendarCode, (m) => m.CalendarPane);
const contactsCode = lateModule(() => import('../contacts/tab'));
const ContactsRail = lateTab(contactsCode, (m) => m.ContactsRail);
const ContactsPane = lateTab(contactsCode, (m) => m.ContactsPane);
const filesCode = lateModule(() => import('../files/tab'));
const FilesRail = lateTab(filesCode, (m) => m.FilesRail);
const FilesPane = lateTab(filesCode, (m) => m.FilesPane);
const agentsCode = lateModule(() => import('../agents'));
const AgentsRail = lateTab(agentsCode, (m) => m.AgentsRail);
const AgentsPane = lateTab(agentsCode, (m) => m.AgentsPane);

export const tabOrder: readonly Tab[] = ['mail', 'contacts', 'calendar', 'recurring', 'files', 'agents'];

export interface FrameProps {
  desk: Desk;
  accounts: AccountView[];
  sync: SyncStatus;
}

function headerTitle(tab: Tab, sandbox: boolean, folder: string): string {
  switch (tab) {
    case 'agents': return translate('tabs.agents');
    case 'contacts': return translate('tabs.contacts');
    case 'calendar': return translate('tabs.calendar');
    case 'recurring': return translate('recurring.title');
    case 'files': return translate('files.title');
    default: return sandbox ? translate('sandboxes.title') : folderName(folder);
  }
}

function rail(tab: Tab, desk: Desk, accounts: AccountView[], source: ReturnType<typeof useMailListSource>, sandboxes: RailSandboxes): ReactNode {
  if (tab === 'mail') return <MailRail desk={desk} accounts={accounts} counts={source.counts} labels={source.labels} sandboxes={sandboxes} />;
  if (tab === 'contacts') return <ContactsRail />;
  if (tab === 'calendar') return <CalendarRail desk={desk} accounts={accounts} />;
  if (tab === 'recurring') return <RecurringRail desk={desk} accounts={accounts} />;
  if (tab === 'files') return <FilesRail desk={desk} accounts={accounts} />;
  if (tab === 'agents') return <AgentsRail />;
  return <EmptyTab tab={tab} part="rail" />;
}

export function MainFrame({ desk, accounts, sync }: FrameProps) {
  const tab = useApp((s) => s.tab);
  const folder = useApp((s) => s.folder);
  const accountId = useApp((s) => s.accountId);
  const sandboxId = useApp((s) => s.sandboxId);
  const sidebar = useApp((s) => s.sidebar);
  const query = useApp((s) => s.query);
  const searchRef = useRef<HTMLInputElement>(null);
  const source = useMailListSource(accounts);
  const actions = useListActions(source.rows);
  const sandboxQuery = useSandboxes();
  const sandboxes: RailSandboxes = { list: sandboxQuery.data?.sandboxes, unreadable: sandboxQuery.data?.unreadable.length ?? 0, failed: sandboxQuery.isError };

  useQuery(outboxPoll);
  useScreenShown();

  const focusSearch = useCallback(() => searchRef.current?.focus(), []);
  const newMessage = useCallback(() => void openNewDraft(), []);

  useEffect(() => {
    const stop = listenEvent('menu', (id) =>
      handleMenu(id, {
        actions,
        newMessage,
        refresh: () => void engineApi.refresh(null, appStore.getState().folder).catch(() => {}),
        focusSearch,
      }),
    );
    const keys = installKeyboard({ desk, actions, focusSearch, newMessage });
    // The tab keys pressed while the agent studio's own view has the keyboard.
    const studioKeys = listenEvent('tab-key', (key) => {
      if (typeof key === 'string' && key in tabKeys) appStore.getState().set({ tab: tabKeys[key] });
    });
    return () => {
      keys();
      void stop.then((f) => f());
      void studioKeys.then((f) => f());
    };
  }, [actions, newMessage, focusSearch, desk]);
  const shortcutsOpen = useApp((s) => s.shortcutsOpen);
  const settingsOpen = useApp((s) => s.settingsOpen);
  const addAccountOpen = useApp((s) => s.addAccountOpen);
  const newInboxFor = useNewInboxTarget();

  // Files and Recurring always show one address (the chosen one, else the first
  // that can be used): the title names it rather than "All mailboxes".
  const oneAddress = tab === 'files' || tab === 'recurring';
  const chosen = accounts.find((a) => a.id === accountId);
  const address = (oneAddress ? chosen ?? accounts.find((a) => a.state === 'active') ?? accounts[0] : chosen)?.address;
  const workspace = useQuery(workspaceAccount(accountId, tab === 'contacts'));
  const subtitle = tab === 'contacts' ? (workspace.data?.email ?? '') : (address ?? translate('mailboxes.all'));

  const winSearch =
    tab === 'mail' && !sandboxId ? (
      <SearchField className={styles.searchField} label={translate('list.searchMail')} placeholder={translate('list.searchMail')} value={query}
        onChange={(e) => appStore.getState().setQuery(e.target.value)} inputRef={searchRef} />
    ) : undefined;

  const strip =
    desk === 'mac' ? <MacTitleStrip /> : desk === 'win' ? <WinTitleBar search={winSearch} /> : (
      <LinuxHeaderBar title={headerTitle(tab, Boolean(sandboxId), folder)} subtitle={subtitle}
        actions={{ onToggleSidebar: () => appStore.getState().toggleSidebar(), onNewMessage: newMessage, onSearch: focusSearch, onMenu: () => appStore.getState().set({ settingsOpen: true }) }} />
    );

  const showRail = !(desk === 'linux' && !sidebar);
  const mailPane = (
    <SlidePane id={sandboxId ?? 'mail'} closing={!sandboxId} style={{ flex: 1, background: 'transparent' }}>
      {sandboxId ? (
        <SandboxPane desk={desk} sandboxId={sandboxId} />
      ) : (
        <div className={styles.row}>
          <MailList desk={desk} accounts={accounts} source={source} searchRef={desk === 'win' ? undefined : searchRef} sync={sync} actions={actions} />
          <ReadingSlide desk={desk} rows={source.rows} total={source.hasMoreLocal || source.hasMore ? source.total : source.rows.length} actions={actions} />
        </div>
      )}
    </SlidePane>
  );

  return (
    <div className={styles.mainFrame} data-testid="main-frame">
      {strip}
      <div className={styles.row2}>
        {showRail ? (
          <RailHost desk={desk} accounts={accounts}>
            <SlidePane id={tab} order={tabOrder} style={{ flex: 1, background: desk === 'mac' ? 'var(--c-bg)' : 'var(--c-panel-2)' }}>
              {rail(tab, desk, accounts, source, sandboxes)}
            </SlidePane>
          </RailHost>
        ) : null}
        {/* The shown tab's pane is the window's main landmark (a region of its own, a Contacts page or a sandbox, sits inside it). */}
        <main className={styles.tabMain}>
          <SlidePane id={tab} order={tabOrder} style={{ flex: 1, background: 'transparent' }} testId="main-pane" panel={{ id: tabPanelId, labelledBy: tabButtonId(tab) }}>
            {tab === 'mail' ? mailPane
              : tab === 'contacts' ? <ContactsPane desk={desk} />
              : tab === 'calendar' ? <CalendarPane desk={desk} />
              : tab === 'recurring' ? <RecurringPane desk={desk} accounts={accounts} />
              : tab === 'files' ? <FilesPane desk={desk} accounts={accounts} />
              : tab === 'agents' ? <AgentsPane />
              : <EmptyTab tab={tab} part="pane" />}
          </SlidePane>
        </main>
      </div>
      <UpdateBar />
      <Announcer />
      <ShortcutsOverlay open={shortcutsOpen} onClose={() => appStore.getState().set({ shortcutsOpen: false })} />
      <Suspense fallback={null}>
        {settingsOpen ? <SettingsDialog accounts={accounts} desk={desk} /> : null}
        {addAccountOpen ? <AddAddressDialog accounts={accounts} /> : null}
        {newInboxFor ? <NewInboxDialog accounts={accounts} /> : null}
      </Suspense>
    </div>
  );
}

// The page's entry: error reporting, the workspace fetch bridge, link handling, then the React root once
// the interface's faces are in (or a short wait is over).
import { StrictMode } from 'react';
import { createRoot } from 'react-dom/client';
import './styles/index.css';
import { installErrorReporting } from './frame/errorReporting';
import { installLinkHandler, setWorkspaceRouter } from './frame/linkHandler';
import { contactsRouter } from './contacts';
import { installWorkspaceFetch } from './workspace/fetchBridge';
import { appStore } from './frame/appStore';
import { Root } from './frame/Root';
import { installMailtoListener } from './compose';
import { queryClient } from './frame/queryClient';
import { engineApi } from './bridge/engineApi';
import { coreEventsReady } from './bridge/shell';
import { prefetchStartList } from './mail';
// Not through the Calendar's index: that would bring the whole tab into this chunk.
import { installCalendarPrefetch } from './calendar/prefetch';
import { startFacesIn } from './frame/startFonts';
import { settledWithin } from './frame/startWait';
import { installFirstScreenSignal } from './frame/firstScreen';

installErrorReporting();
installFirstScreenSignal();
installWorkspaceFetch(() => appStore.getState().accountId);
installLinkHandler();
setWorkspaceRouter((href) => contactsRouter.push(href));
installMailtoListener();
// The start gate needs these two answers first, and the inbox its first page
// right after: all three are asked at once, while React gets going, once the
// engine's events reach the page (a change between a read and the stream's
// opening would otherwise go unheard until the next one).
const eventsHeard = coreEventsReady();
const startList = eventsHeard.then(() => {
  void queryClient.prefetchQuery({ queryKey: ['accounts'], queryFn: engineApi.accounts });
  void queryClient.prefetchQuery({ queryKey: ['settings'], queryFn: engineApi.settings });
  return prefetchStartList(queryClient);
});
installCalendarPrefetch(queryClient);
// The first render also waits a moment for the inbox's first page: drawn
// without it, the whole frame is laid out, then drawn and laid out again for
// its rows as the start's first paint waits behind that work.
const START_LIST_WAIT_MS = 150;
void Promise.all([startFacesIn(document.fonts), eventsHeard.then(() => settledWithin(startList, START_LIST_WAIT_MS))]).then(() =>
  createRoot(document.getElementById('root')!).render(
    <StrictMode>
      <Root />
    </StrictMode>,
  ),
);

// The page's entry: error reporting, link handling, then the React root.
import { StrictMode } from 'react';
import { createRoot } from 'react-dom/client';
import './styles/index.css';
import { installErrorReporting } from './frame/errorReporting';
import { installLinkHandler } from './frame/linkHandler';
import { Root } from './frame/Root';

installErrorReporting();
installLinkHandler();
createRoot(document.getElementById('root')!).render(
  <StrictMode>
    <Root />
  </StrictMode>,
);

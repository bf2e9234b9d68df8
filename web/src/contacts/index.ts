// What the Mail tab uses of Contacts; the tab's own rail and pane are in tab.ts.
export { SandboxPane, useSandboxes, useContactsAccount } from './sandboxes';
export { contactsRouter } from './contactsRouter';

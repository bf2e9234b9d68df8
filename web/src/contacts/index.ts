// What the frame mounts of the Contacts tab, and what the Mail tab uses of it.
export { ContactsRail } from './ContactsRail';
export { ContactsPane } from './ContactsPane';
export { SandboxPane, useSandboxes, useContactsAccount } from './sandboxes';
export { contactsRouter } from './contactsRouter';

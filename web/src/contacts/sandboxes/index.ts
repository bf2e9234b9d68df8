// The sandboxes: their trapped mail, integration details and the sandbox pages.
// This file is the folder's one door for the rest of the Contacts tab.
export { SandboxPane } from './SandboxPane';
export { useContactsAccount, useSandboxes } from './useSandboxes';

// Importing contacts from a file, and the contacts backup: its download and restore.
// This file is the folder's one door for the rest of the Contacts tab.
export { ContactsBackupCard } from './ContactsBackupCard';
export { ImportContactsDialog } from './ImportContactsDialog';
export { importFlash } from './contactsFiles';
export { downloadContacts } from './downloadContacts';

// The people list and what it opens: the contact drawer, adding and deleting contacts.
// This file is the folder's one door for the rest of the Contacts tab.
export { PeopleList } from './PeopleList';

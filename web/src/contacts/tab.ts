// The Contacts tab's own rail and pane, loaded when the tab is first shown:
// the workspace pages are the larger part of the page's code and an idle mail
// window needn't hold them. What the Mail tab uses of Contacts stays in index.
export { ContactsRail } from './ContactsRail';
export { ContactsPane } from './ContactsPane';

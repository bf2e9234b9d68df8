// Write to many: one personalised email to many people, with its previews.
// This file is the folder's one door for the rest of the Contacts tab.
export { insertAtSelection } from './MergeFieldPicker';
export { WriteToManyDialog } from './WriteToManyDialog';

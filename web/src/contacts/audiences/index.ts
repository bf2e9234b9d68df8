// The audiences: creating, renaming and deleting them, and picking contacts' audiences.
// This file is the folder's one door for the rest of the Contacts tab.
export { AudienceChecklist } from './AudienceChecklist';
export { AudienceEditor } from './AudienceEditor';
export { AudiencePicker } from './AudiencePicker';
export { DeleteAudienceDialog } from './DeleteAudienceDialog';

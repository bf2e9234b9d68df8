// The Settings dialogs, loaded when first opened.
export { AddAddressDialog } from './AddAddressDialog';
export { NewInboxDialog } from './NewInboxDialog';
export { SettingsDialog } from './SettingsDialog';

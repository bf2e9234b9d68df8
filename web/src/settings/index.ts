// The Settings dialogs, loaded when first opened.
export { AddAddressDialog, NewInboxDialog } from './AddressDialogs';
export { SettingsDialog } from './SettingsDialog';

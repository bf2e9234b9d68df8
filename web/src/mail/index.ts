// What the frame mounts of mail: the rail, the list, the reading pane and the
// list's source and actions, and the folder names for the title; for the
// Calendar, the folder table and one open message of a conversation.
export { folderName, folders } from './folders';
export { MailList } from './MailList';
export { MailRail, type RailSandboxes } from './MailRail';
export { RailHost } from '../frame/RailHost';
export { ReadingSlide } from './ReadingSlide';
export { prefetchStartList, useListActions, useMailListSource } from './listSource';
export { OpenThreadItem } from './OpenThreadItem';

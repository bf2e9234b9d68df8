// What the frame mounts for the Files tab, and the picker compose offers.
export { FilesRail } from './FilesRail';
export { FilesPane } from './FilesPane';
export { FilesPicker } from './FilesPicker';
export { attachedFileIds } from './display';

// The picker compose offers; the tab's own rail and pane are in tab.ts.
export { FilesPicker } from './FilesPicker';
export { attachedFileIds } from './display';

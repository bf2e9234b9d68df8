// The Files tab's own rail and pane, loaded when the tab is first shown; the
// picker compose offers stays in index.
export { FilesRail } from './FilesRail';
export { FilesPane } from './FilesPane';

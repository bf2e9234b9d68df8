// The window's title strips for the three platforms and their drag region.
export { dragRegion } from './dragRegion';
export { LinuxHeaderBar, type HeaderActions } from './LinuxHeaderBar';
export { MacDragArea } from './MacDragArea';
export { MacTitleStrip } from './MacTitleStrip';
export { WinTitleBar } from './WinTitleBar';
export { WindowChrome } from './WindowChrome';

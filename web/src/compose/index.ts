// What the rest of the interface uses of compose: the form in the reading pane,
// the reply box under a thread, and the mailto: hand-off.
export { ComposeForm } from './ComposeForm';
export { ReplyBox } from './ReplyBox';
export { handleMailto, installMailtoListener } from './mailto';

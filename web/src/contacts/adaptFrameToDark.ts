// Stand-in for the shared dark adapter of inline frames until it lands in
// the tree: a transparent frame and light scrollbars while the interface is dark.
export function adaptFrameToDark(frame: HTMLIFrameElement): void {
  if (!document.documentElement.classList.contains('dark')) return;
  const doc = frame.contentDocument;
  frame.style.background = 'transparent';
  if (!doc || doc.querySelector('style[data-ornevo-dark]')) return;
  const style = doc.createElement('style');
  style.setAttribute('data-ornevo-dark', '');
  style.textContent = 'html{scrollbar-color:rgba(255,255,255,.28) transparent}';
  (doc.head ?? doc.documentElement).append(style);
}

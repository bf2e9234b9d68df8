// Page-side helpers every web measurement uses, installed before its own:
// `__afterPaint()` resolves with the time just after the next frame has been
// painted, `__until(done)` once `done()` holds after a change to the page.
export const paintHelpers = () => {
  window.__afterPaint = () => new Promise((resolve) => requestAnimationFrame(() => {
    const channel = new MessageChannel();
    channel.port1.onmessage = () => resolve(performance.now());
    channel.port2.postMessage(null);
  }));
  window.__until = (done) => new Promise((resolve) => {
    if (done()) return resolve();
    const observer = new MutationObserver(() => {
      if (!done()) return;
      observer.disconnect();
      resolve();
    });
    observer.observe(document.body, { childList: true, subtree: true, attributes: true });
  });
};

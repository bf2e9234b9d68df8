// Runs in the shell's own script world of the main window's top frame, the
// only place where the command handler exists. It passes the page's calls to
// the shell and the answers back. Calls from any other window (a frame of a
// message body included) are ignored: their source is not this window.
(() => {
  const handler = window.webkit.messageHandlers.ov;
  window.addEventListener("message", (e) => {
    if (e.source !== window) return;
    const m = e.data;
    if (!m || typeof m !== "object" || m.ov !== "call" || typeof m.id !== "number") return;
    handler.postMessage({ cmd: m.cmd, args: m.args }).then(
      (answer) => window.postMessage(Object.assign({ ov: "reply", id: m.id }, answer), "*"),
      (error) => window.postMessage({ ov: "reply", id: m.id, err: String((error && error.message) || error) }, "*"),
    );
  });
})();

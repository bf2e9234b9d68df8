// Runs in the shell's own script world of the main window's top frame, the
// only place where the command handler exists. It passes the page's calls to
// the shell and the answers back. Calls from any other window (a frame of a
// message body included) are ignored: their source is not this window.
(() => {
  const handler = window.webkit.messageHandlers.ov;
  // A raw answer comes as {ok: {__ovBytes: base64}} and leaves as an ArrayBuffer.
  const bytesOf = (answer) => {
    const ok = answer && answer.ok;
    if (!ok || typeof ok !== "object" || typeof ok.__ovBytes !== "string" || Object.keys(ok).length !== 1) return answer;
    const text = atob(ok.__ovBytes);
    const bytes = new Uint8Array(text.length);
    for (let i = 0; i < text.length; i++) bytes[i] = text.charCodeAt(i);
    return { ok: bytes.buffer };
  };
  window.addEventListener("message", (e) => {
    if (e.source !== window) return;
    const m = e.data;
    if (!m || typeof m !== "object" || m.ov !== "call" || typeof m.id !== "number") return;
    handler.postMessage({ cmd: m.cmd, args: m.args }).then(
      (answer) => window.postMessage(Object.assign({ ov: "reply", id: m.id }, bytesOf(answer)), "*"),
      (error) => window.postMessage({ ov: "reply", id: m.id, err: String((error && error.message) || error) }, "*"),
    );
  });
})();

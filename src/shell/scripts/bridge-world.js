// Runs in the shell's own script world of the main window's top frame, the
// only place where the command handler exists. It passes the page's calls to
// the shell and the answers back. Calls from any other window (a frame of a
// message body included) are ignored: their source is not this window.
(() => {
  const handler = window.webkit.messageHandlers.ov;
  // An answer is the JSON text of {ok: value} or {err: value}, passed on as
  // text for the page to read (a text crosses to the page as it is; a value
  // would be copied member by member). A raw answer, {ok: {__ovBytes: base64}},
  // leaves as an ArrayBuffer instead.
  const BYTES = '{"ok":{"__ovBytes":"';
  const bytesOf = (answer) => {
    const ok = answer && answer.ok;
    if (!ok || typeof ok !== "object" || typeof ok.__ovBytes !== "string" || Object.keys(ok).length !== 1) return answer;
    const text = atob(ok.__ovBytes);
    const bytes = new Uint8Array(text.length);
    for (let i = 0; i < text.length; i++) bytes[i] = text.charCodeAt(i);
    return { ok: bytes.buffer };
  };
  const replyOf = (answer) => {
    if (typeof answer !== "string") return bytesOf(answer);
    if (!answer.startsWith(BYTES)) return { text: answer };
    try {
      return bytesOf(JSON.parse(answer));
    } catch (error) {
      return { err: "the shell's answer could not be read" };
    }
  };
  window.addEventListener("message", (e) => {
    if (e.source !== window) return;
    const m = e.data;
    if (!m || typeof m !== "object" || m.ov !== "call" || typeof m.id !== "number") return;
    handler.postMessage({ cmd: m.cmd, args: m.args }).then(
      (answer) => window.postMessage(Object.assign({ ov: "reply", id: m.id }, replyOf(answer)), "*"),
      (error) => window.postMessage({ ov: "reply", id: m.id, err: String((error && error.message) || error) }, "*"),
    );
  });
})();

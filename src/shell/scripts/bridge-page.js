// The shell's page interface, in the main window's top frame:
//   __OV_SHELL__.invoke(command, args) -> Promise (rejects with the shell's
//     error value: an error record object or a text)
//   __OV_SHELL__.listen(event, callback) -> function that stops listening
//   __OV_SHELL__.platform -> "linux"
// Commands are the program's own ("mail", "api_origin", ...) and the
// built-in ones ("plugin:window|minimize", ...). Events ("core-event",
// "menu", "open-url", ...) come from the shell through __OV_SHELL__.deliver.
(() => {
  if (window.__OV_SHELL__) return;
  const pending = new Map();
  const listeners = new Map();
  let nextCall = 1;

  window.addEventListener("message", (e) => {
    if (e.source !== window) return;
    const m = e.data;
    if (!m || typeof m !== "object" || m.ov !== "reply") return;
    const call = pending.get(m.id);
    if (!call) return;
    pending.delete(m.id);
    settle(call, m);
  });

  // A reply holds the answer's JSON text ({ok} or {err}), or the answer itself
  // (raw bytes, or the shell's own refusal). Text that is not an answer is
  // refused as such, never taken for an empty one.
  const settle = (call, m) => {
    let answer = m;
    if (typeof m.text === "string") {
      try {
        answer = JSON.parse(m.text);
      } catch (error) {
        answer = null;
      }
      if (!answer || typeof answer !== "object" || !("ok" in answer || "err" in answer)) {
        call.reject("the shell's answer could not be read");
        return;
      }
    }
    if ("ok" in answer) call.resolve(answer.ok);
    else call.reject(answer.err);
  };

  const invoke = (command, args) =>
    new Promise((resolve, reject) => {
      const id = nextCall++;
      pending.set(id, { resolve, reject });
      window.postMessage({ ov: "call", id, cmd: String(command), args: args === undefined ? {} : args }, "*");
    });

  // Events that come before the page listens for them (a start with a link or
  // --agent-studio on a slow machine, where the page is still loading when
  // the shell hands them over, or the engine's changes while the page reads
  // its first answers) are kept and given to the first listener of that name
  // instead of being lost: the newest of each name, since a later change is
  // the one a page that read earlier must still hear.
  const early = new Map();
  const EARLY_PER_EVENT = 64;

  const call = (entry, payload) => {
    try {
      entry(payload);
    } catch (error) {
      console.error(error);
    }
  };

  const listen = (event, callback) => {
    if (!listeners.has(event)) listeners.set(event, new Set());
    const entry = (payload) => callback({ event, payload });
    listeners.get(event).add(entry);
    const kept = early.get(event);
    if (kept) {
      early.delete(event);
      // After this call returns, as an event the shell delivers would be.
      setTimeout(() => kept.forEach((payload) => call(entry, payload)), 0);
    }
    return () => listeners.get(event).delete(entry);
  };

  const deliver = (event, payload) => {
    const current = listeners.get(event);
    if (!current || current.size === 0) {
      const kept = early.get(event) || [];
      kept.push(payload);
      if (kept.length > EARLY_PER_EVENT) kept.shift();
      early.set(event, kept);
      return;
    }
    for (const entry of [...current]) call(entry, payload);
  };

  Object.defineProperty(window, "__OV_SHELL__", {
    value: Object.freeze({ invoke, listen, deliver, platform: "linux" }),
  });

  // Links meant for a new window, and Ctrl- or Shift-clicked links, go to the
  // system's handler when they are web, mail or phone addresses.
  window.addEventListener("click", (e) => {
    if (e.defaultPrevented || e.button !== 0 || e.metaKey || e.altKey) return;
    const link = e.target instanceof Element ? e.target.closest("a[href]") : null;
    if (!link) return;
    if (link.target !== "_blank" && !e.ctrlKey && !e.shiftKey) return;
    let url;
    try {
      url = new URL(link.href);
    } catch {
      return;
    }
    if (!["http:", "https:", "mailto:", "tel:"].includes(url.protocol)) return;
    e.preventDefault();
    invoke("plugin:opener|open_url", { url: url.href }).catch((error) => console.error(error));
  });
})();

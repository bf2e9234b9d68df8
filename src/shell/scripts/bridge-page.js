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
    if ("ok" in m) call.resolve(m.ok);
    else call.reject(m.err);
  });

  const invoke = (command, args) =>
    new Promise((resolve, reject) => {
      const id = nextCall++;
      pending.set(id, { resolve, reject });
      window.postMessage({ ov: "call", id, cmd: String(command), args: args === undefined ? {} : args }, "*");
    });

  const listen = (event, callback) => {
    if (!listeners.has(event)) listeners.set(event, new Set());
    const entry = (payload) => callback({ event, payload });
    listeners.get(event).add(entry);
    return () => listeners.get(event).delete(entry);
  };

  const deliver = (event, payload) => {
    for (const entry of [...(listeners.get(event) || [])]) {
      try {
        entry(payload);
      } catch (error) {
        console.error(error);
      }
    }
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

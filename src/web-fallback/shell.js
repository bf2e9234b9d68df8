// The shell's own page, shown until the web interface is built into the program.
const shell = window.__OV_SHELL__;
const show = (id, text) => (document.getElementById(id).textContent = text);
const errorText = (e) => (e && typeof e === "object" && "message" in e ? e.message : String(e));

if (!shell) {
  show("accounts", "not running inside the desktop shell");
} else {
  shell.invoke("api_origin").then((v) => show("api", v), (e) => show("api", errorText(e)));
  const load = () =>
    shell.invoke("mail", { method: "accounts", args: {} }).then(
      (list) => show("accounts", list.length ? list.map((a) => `${a.address} (${a.state})`).join("\n") : "none"),
      (e) => show("accounts", errorText(e)),
    );
  load();
  let seen = [];
  shell.listen("core-event", ({ payload }) => {
    seen = [JSON.stringify(payload), ...seen].slice(0, 5);
    show("events", seen.join("\n"));
    if (payload.type === "accountsChanged") load();
  });
  for (const b of document.querySelectorAll("[data-cmd]")) {
    b.addEventListener("click", () => shell.invoke(`plugin:window|${b.dataset.cmd}`).catch(console.error));
  }
  document.querySelector("[data-drag]").addEventListener("mousedown", (e) => {
    if (e.button !== 0 || e.target.closest("button")) return;
    shell.invoke(e.detail === 2 ? "plugin:window|internal_toggle_maximize" : "plugin:window|start_dragging");
  });
}

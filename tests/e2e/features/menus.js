// A context menu of the page's own, popped up where the user right-clicks; then a menu bar of
// its own, which goes when the page does.
(function () {
  var d = window.__VELORAN_DESKTOP__;
  var invoke = d.core.invoke;

  function item(kind, options) {
    return invoke("plugin:menu|new", { kind: kind, options: options });
  }

  window.addEventListener("load", async function () {
    var before = sessionStorage.getItem("menu");
    if (before) {
      report("after-reload", await outcome(invoke("plugin:menu|items", { rid: Number(before) })));
      return;
    }
    await d.event.listen("veloran:menu", function (e) {
      report("menu-event", e.payload);
    });
    var open = await item("MenuItem", { id: "open", text: "&Open", accelerator: "CmdOrCtrl+O" });
    var flag = await item("Check", { id: "flag", text: "Flag" });
    var line = await item("Predefined", { item: "Separator" });
    var last = await item("MenuItem", { id: "last", text: "Last one" });
    var menu = await item("Menu", { items: [open.rid, flag.rid, line.rid, last.rid] });
    document.addEventListener("contextmenu", function (e) {
      e.preventDefault();
      outcome(invoke("plugin:menu|popup", { rid: menu.rid })).then(function (r) {
        report("popped", r);
      });
    });
    report("menu-ready", { menu: menu, items: await invoke("plugin:menu|items", { rid: menu.rid }) });

    await phase("menubar");
    var entry = await item("MenuItem", { id: "page-entry", text: "Page Entry" });
    var sub = await item("Submenu", { text: "Page Menu", items: [entry.rid] });
    var bar = await item("Menu", { items: [sub.rid] });
    var set = await outcome(invoke("plugin:menu|set_as_app_menu", { rid: bar.rid }));
    report("menubar", { set: set, entry: entry });

    await phase("reload");
    sessionStorage.setItem("menu", String(bar.rid));
    location.reload();
  });
})();

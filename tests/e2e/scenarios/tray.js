// A tray icon with a menu: first with no tray on the desktop, then with one.
(function () {
  var d = window.__VELORAN_DESKTOP__;
  var invoke = d.core.invoke;

  async function outcome(promise) {
    try {
      return { value: await promise };
    } catch (e) {
      return { error: String(e) };
    }
  }

  window.addEventListener("load", async function () {
    report("without-watcher", await outcome(invoke("plugin:tray|new", { options: { id: "early" } })));
    await phase("watcher");
    await d.event.listen("veloran:tray", function (e) {
      report("tray-event", e.payload);
    });
    await d.event.listen("veloran:menu", function (e) {
      report("menu-event", e.payload);
    });
    var red = [];
    for (var i = 0; i < 16 * 16; i++) red.push(255, 0, 0, 255);
    var image = await invoke("plugin:image|new", { rgba: red, width: 16, height: 16 });
    var show = await invoke("plugin:menu|new", {
      kind: "MenuItem",
      options: { id: "show", text: "Show Calendar" },
    });
    var mute = await invoke("plugin:menu|new", {
      kind: "Check",
      options: { id: "mute", text: "Mute", checked: true },
    });
    var menu = await invoke("plugin:menu|new", { kind: "Menu", options: { items: [show.rid, mute.rid] } });
    var options = {
      id: "agenda",
      title: "Veloran Agenda",
      tooltip: "3 events today",
      icon: image.rid,
      menu: menu.rid,
    };
    var tray = await outcome(invoke("plugin:tray|new", { options: options }));
    report("tray-made", { tray: tray, show: show });
  });
})();

// A tray icon with a menu: first with no tray on the desktop, then with one.
(function () {
  var d = window.__VELORAN_DESKTOP__;
  var invoke = d.core.invoke;

  window.addEventListener("load", async function () {
    report("without-watcher", await outcome(invoke("plugin:tray|new", { options: { id: "early" } })));
    await phase("watcher");
    await d.event.listen("veloran:tray", function (e) {
      report("tray-event", e.payload);
    });
    await d.event.listen("veloran:menu", function (e) {
      report("menu-event", e.payload);
    });
    // The icon as PNG bytes, through the desktop's image loader.
    var image = await squareImage(16, "rgb(255,0,0)");
    // Files are read from the application's own folders only.
    var own = await invoke("plugin:path|resolve_directory", {
      directory: "appData",
      path: "icons/tray.png",
    });
    report("files", {
      own: await outcome(invoke("plugin:image|from_path", { path: own })),
      system: await outcome(invoke("plugin:image|from_path", { path: "/etc/hostname" })),
    });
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

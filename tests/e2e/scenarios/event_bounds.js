// A workspace page listening for menu, tray and its own events, replaced by a page of another
// origin while events keep coming. The other page has the bridge core too, and stands ready with
// a handler under every id the workspace's listeners could have had.
(function () {
  var OTHER = "http://127.0.0.1:48444";
  var d = window.__VELORAN_DESKTOP__;
  var invoke = d.core.invoke;

  if (location.origin === OTHER) {
    var internals = window.__VELORAN_INTERNALS__;
    for (var i = 0; i < 64; i++) {
      internals.addListener(function (e) {
        report("foreign-event", e);
      });
    }
    window.addEventListener("load", function () {
      report("foreign-ready");
    });
    return;
  }

  window.addEventListener("load", async function () {
    await d.event.listen("veloran:menu", function (e) {
      report("menu-event", e.payload);
    });
    await d.event.listen("veloran:tray", function (e) {
      report("tray-event", e.payload);
    });
    var ticks = 0;
    await d.event.listen("tick", function (e) {
      if (ticks++ === 0) {
        report("first-tick", {
          own: Object.prototype.hasOwnProperty.call(e.payload, "__proto__"),
          inner: e.payload.__proto__,
          polluted: Object.getPrototypeOf(e.payload) !== Object.prototype || {}.polluted === 1,
        });
      }
    });
    var entry = await invoke("plugin:menu|new", {
      kind: "MenuItem",
      options: { id: "page-entry", text: "Page Entry" },
    });
    var top = await invoke("plugin:menu|new", {
      kind: "Submenu",
      options: { text: "Page Menu", items: [entry.rid] },
    });
    var bar = await invoke("plugin:menu|new", { kind: "Menu", options: { items: [top.rid] } });
    await invoke("plugin:menu|set_as_app_menu", { rid: bar.rid });
    var tray = await outcome(invoke("plugin:tray|new", { options: { id: "bounds" } }));
    // A payload is data: its "__proto__" key is a key like any other.
    await d.event.emit("tick", JSON.parse('{"__proto__": {"polluted": 1}, "n": 0}'));
    report("ready", { entry: entry.rid, tray: tray });

    await phase("flood");
    // Events on their way while the page goes: a stream of its own, and the test's menu and
    // tray clicks.
    setInterval(function () {
      for (var k = 0; k < 20; k++) d.event.emit("tick", { n: k, secret: "workspace only" });
    }, 0);
    setTimeout(function () {
      location.href = OTHER + "/calendarapp/";
    }, 300);
  });
})();

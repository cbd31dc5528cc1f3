// A workspace page listening for menu, tray and its own events, replaced by a page of another
// origin (calendarapp/foreign.html) while events keep coming.
(function () {
  // Another origin on the same host: the engine keeps it in the same web process, where events
  // still on their way to the workspace's document would arrive in its successor's.
  var OTHER = "http://localhost:48444";
  if (location.origin === OTHER) return;
  var d = window.__VELORAN_DESKTOP__;
  var invoke = d.core.invoke;

  window.addEventListener("load", async function () {
    // The first of each is reported; the test then keeps clicking.
    var seen = Object.create(null);
    function first(name) {
      return function (e) {
        if (!seen[name]) report(name, e.payload);
        seen[name] = true;
      };
    }
    await d.event.listen("veloran:menu", first("menu-event"));
    await d.event.listen("veloran:tray", first("tray-event"));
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
    report("flooding");
    // Events on their way while the page goes: a stream of its own, and the test's menu and
    // tray clicks.
    var bulk = "workspace only ".repeat(256);
    setInterval(function () {
      for (var k = 0; k < 20; k++) d.event.emit("tick", { n: k, secret: bulk });
    }, 5);
    setTimeout(function () {
      location.href = OTHER + "/calendarapp/foreign.html";
    }, 300);
  });
})();

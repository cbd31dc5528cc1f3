// A tray icon whose menu has many items sharing one large image, as heavy as a page may make it:
// the test's phase "make N" says how many items. Menu choices are reported.
(function () {
  var d = window.__VELORAN_DESKTOP__;
  var invoke = d.core.invoke;

  window.addEventListener("load", function () {
    watchPhase(function (text) {
      var m = /^make (\d+)$/.exec(text);
      if (!m) return false;
      make(Number(m[1])).then(
        function (made) {
          report("tray-made", made);
        },
        function (e) {
          report("tray-made", { error: String(e) });
        }
      );
      return true;
    });
  });

  async function make(count) {
    await d.event.listen("veloran:menu", function (e) {
      report("menu-event", e.payload);
    });
    var image = await squareImage(2048, "rgb(0,128,255)", "rgb(255,255,255)");
    var items = [];
    for (var i = 0; i < count; i++) {
      var item = await invoke("plugin:menu|new", {
        kind: "Icon",
        options: { id: "item-" + i, text: "Item " + i, icon: image.rid },
      });
      items.push(item.rid);
    }
    var menu = await invoke("plugin:menu|new", { kind: "Menu", options: { items: items } });
    var tray = await invoke("plugin:tray|new", {
      options: { id: "heavy", title: "Heavy", icon: image.rid, menu: menu.rid },
    });
    return { tray: tray, items: items.length, width: image.width, height: image.height };
  }
})();

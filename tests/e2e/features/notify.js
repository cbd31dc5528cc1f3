// Web notifications from the workspace page, then from a page of another origin.
(function () {
  var WORKSPACE = "https://localhost:48443";
  var OTHER = "http://127.0.0.1:48444";

  function later(ms) {
    return new Promise(function (r) {
      setTimeout(r, ms);
    });
  }

  window.addEventListener("load", async function () {
    if (location.origin === OTHER) {
      var stub = new Notification("from-other", { body: "nope" });
      await later(800);
      await report("other", { permission: Notification.permission, stub: Object.keys(stub) });
      location.href = WORKSPACE + "/calendarapp/?back";
      return;
    }
    if (sessionStorage.getItem("visited")) {
      report("back", {});
      return;
    }
    sessionStorage.setItem("visited", "1");
    var out = { permissionAtLoad: Notification.permission };

    var stub = new Notification("Hi", { body: "There" });
    out.stubKeys = Object.keys(stub).sort();
    out.stubIsInstance = stub instanceof Notification;
    out.onclickNull = stub.onclick === null && stub.onclose === null;
    stub.close();
    new Notification();
    new Notification("");
    new Notification(42);
    new Notification("N1", null);
    new Notification("N2");
    new Notification("N3", {});
    try {
      new Notification("Bad", { body: 7 });
      out.badThrew = false;
    } catch (e) {
      out.badThrew = true;
    }
    Notification("Plain call");
    new Notification("T1");
    new Notification("T2");
    new Notification("T3");
    await later(500);

    var calledWith = [];
    var p1 = Notification.requestPermission(function (v) {
      calledWith.push(v);
      return "something else";
    });
    out.callbackBeforeResolve = calledWith.length;
    out.withCallback = await p1;
    out.withText = await Notification.requestPermission("not a function");
    out.plain = await Notification.requestPermission();
    await later(50);
    out.calledWith = calledWith;

    // The native send without a title takes the product name.
    out.nativeNoTitle = await window.__VELORAN_DESKTOP__.notification
      .sendNotification({ body: "native body" })
      .then(
        function (v) {
          return { value: v === undefined ? "undefined" : v };
        },
        function (e) {
          return { error: String(e) };
        }
      );
    out.nativeBadBody = await window.__VELORAN_DESKTOP__.core
      .invoke("plugin:notification|notify", { options: { body: 7 } })
      .then(
        function () {
          return "sent";
        },
        function (e) {
          return String(e);
        }
      );
    out.otherOp = await window.__VELORAN_DESKTOP__.core
      .invoke("plugin:notification|get_active")
      .catch(function (e) {
        return String(e);
      });

    // With the bridge object gone, permission is not granted and nothing is shown.
    var desktop = window.__VELORAN_DESKTOP__;
    delete window.__VELORAN_DESKTOP__;
    out.withoutBridge = await Notification.requestPermission();
    new Notification("without-bridge");
    await later(300);
    Object.defineProperty(window, "__VELORAN_DESKTOP__", { value: desktop, configurable: true });
    out.permissionAtEnd = Notification.permission;

    await report("notified", out);
    location.href = OTHER + "/calendarapp/?other";
  });
})();

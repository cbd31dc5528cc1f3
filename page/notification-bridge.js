// Routes the page's Web Notifications to the desktop's notification service.
//
// The hosted application only raises notifications once Notification.permission reads
// "granted", so the permission is reported as granted from the start; whether a notification is
// really allowed is settled natively, each time one is raised.
(function () {
  "use strict";

  // The notification member of the shell's page bridge object, looked up at each use: the
  // bridge object only needs to exist by the time the page raises its first notification.
  function plugin() {
    var desktop = window.__VELORAN_DESKTOP__;
    return desktop ? desktop.notification : undefined;
  }

  // Resolves true when notifications may be shown; never rejects, never caches.
  async function ensureGranted() {
    try {
      var native = plugin();
      if (!native) return false;
      if (await native.isPermissionGranted()) return true;
      return (await native.requestPermission()) === "granted";
    } catch (e) {
      return false;
    }
  }

  function requestPermission(callback) {
    var answer = ensureGranted().then(function (granted) {
      return granted ? "granted" : "denied";
    });
    if (typeof callback === "function") answer.then(callback);
    return answer;
  }

  var existing = window.Notification;
  if (existing) {
    try {
      Object.defineProperty(existing, "permission", {
        configurable: true,
        get: function () {
          return "granted";
        },
      });
    } catch (e) {
      // The shell's own constructor keeps its permission fixed; the replacement below wins.
    }
    existing.requestPermission = requestPermission;
  }

  function Native(title, options) {
    var opts = options || {};
    ensureGranted().then(function (granted) {
      if (!granted) return;
      var native = plugin();
      if (!native) return;
      try {
        var sent = native.sendNotification({
          title: title ? String(title) : "Veloran",
          body: opts.body ? opts.body : "",
        });
        if (sent && typeof sent.catch === "function") sent.catch(function () {});
      } catch (e) {
        // A refused or failed send is not the page's concern.
      }
    });
    return {
      close: function () {},
      onclick: null,
      onclose: null,
    };
  }

  Native.permission = "granted";
  Native.requestPermission = function (callback) {
    return requestPermission(callback);
  };

  window.Notification = Native;
})();

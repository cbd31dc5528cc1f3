// The page bridge object's notification member.
(function () {
  "use strict";
  var desktop = window.__VELORAN_DESKTOP__;
  if (!desktop) return;
  var invoke = desktop.core.invoke;
  desktop.notification = {
    isPermissionGranted: function () {
      return invoke("plugin:notification|is_permission_granted");
    },
    requestPermission: function () {
      return invoke("plugin:notification|request_permission");
    },
    sendNotification: function (options) {
      return invoke("plugin:notification|notify", { options: options });
    },
  };
})();

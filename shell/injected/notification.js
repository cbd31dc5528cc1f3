// The shell's own Notification: the constructor sends through the notification service, and the
// static permission, which pages cannot redefine, follows the service's answer.
(function () {
  "use strict";
  var internals = window.__VELORAN_INTERNALS__;
  if (!internals) return;
  var invoke = internals.invoke;

  function Notification(title, options) {
    var request = Object.assign({}, options || {});
    request.title = title;
    invoke("plugin:notification|notify", { options: request }).catch(function () {});
  }

  var permission = "default";
  Object.defineProperty(Notification, "permission", {
    configurable: false,
    enumerable: true,
    get: function () {
      return permission;
    },
    set: function (value) {
      permission = value;
    },
  });

  Notification.requestPermission = function (callback) {
    var answer = invoke("plugin:notification|request_permission");
    if (typeof callback === "function") answer.then(callback, function () {});
    return answer;
  };

  window.Notification = Notification;

  // Ask once; the answer lands on whatever constructor is global by then.
  invoke("plugin:notification|is_permission_granted").then(
    function (granted) {
      var state = granted === true ? "granted" : granted === false ? "denied" : "default";
      try {
        window.Notification.permission = state;
      } catch (e) {
        // A read-only permission stays as it is.
      }
    },
    function () {}
  );
})();

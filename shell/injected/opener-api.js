// The page bridge object's link-opener member.
(function () {
  "use strict";
  var desktop = window.__VELORAN_DESKTOP__;
  if (!desktop) return;
  var invoke = desktop.core.invoke;
  desktop.opener = {
    openUrl: function (url, openWith) {
      var args = { url: url };
      if (openWith !== undefined) args.with = openWith;
      return invoke("plugin:opener|open_url", args);
    },
    revealItemInDir: function (path) {
      return invoke("plugin:opener|reveal_item_in_dir", { path: path });
    },
  };
})();

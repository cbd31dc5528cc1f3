// The shell's page bridge object, window.__VELORAN_DESKTOP__: `core.invoke` plus one member per
// service of the shell. Further services add their own members to it.
(function () {
  "use strict";
  var internals = window.__VELORAN_INTERNALS__;
  if (!internals) return;
  var invoke = internals.invoke;

  function call(command) {
    return function (args) {
      return invoke(command, args);
    };
  }

  var desktop = {
    core: {
      invoke: function (command, args) {
        return invoke(command, args);
      },
    },
    app: {
      getName: call("plugin:app|name"),
      getVersion: call("plugin:app|version"),
      getIdentifier: call("plugin:app|identifier"),
      getShellVersion: call("plugin:app|shell_version"),
      getBundleType: call("plugin:app|bundle_type"),
      supportsMultipleWindows: call("plugin:app|supports_multiple_windows"),
    },
    event: {
      // listen(name, handler) resolves to a function that stops listening.
      listen: function (event, handler, options) {
        var id = internals.addListener(handler);
        var target = options && options.target ? options.target : { kind: "Any" };
        return invoke("plugin:event|listen", { event: event, target: target, handler: id }).then(
          function (eventId) {
            return function () {
              internals.removeListener(id);
              return invoke("plugin:event|unlisten", { event: event, eventId: eventId });
            };
          },
          function (error) {
            internals.removeListener(id);
            throw error;
          }
        );
      },
      emit: function (event, payload) {
        return invoke("plugin:event|emit", { event: event, payload: payload });
      },
      emitTo: function (target, event, payload) {
        if (typeof target === "string") target = { kind: "AnyLabel", label: target };
        return invoke("plugin:event|emit_to", { target: target, event: event, payload: payload });
      },
    },
    window: {
      label: internals.windowLabel,
    },
    webview: {
      label: internals.webviewLabel,
      getAll: call("plugin:webview|get_all_webviews"),
      position: function () {
        return invoke("plugin:webview|webview_position", { label: internals.webviewLabel });
      },
      size: function () {
        return invoke("plugin:webview|webview_size", { label: internals.webviewLabel });
      },
    },
    path: {
      basename: function (path, ext) {
        return invoke("plugin:path|basename", { path: path, ext: ext });
      },
      dirname: function (path) {
        return invoke("plugin:path|dirname", { path: path });
      },
      extname: function (path) {
        return invoke("plugin:path|extname", { path: path });
      },
      isAbsolute: function (path) {
        return invoke("plugin:path|is_absolute", { path: path });
      },
      join: function () {
        return invoke("plugin:path|join", { paths: Array.prototype.slice.call(arguments) });
      },
      normalize: function (path) {
        return invoke("plugin:path|normalize", { path: path });
      },
      resolve: function () {
        return invoke("plugin:path|resolve", { paths: Array.prototype.slice.call(arguments) });
      },
      resolveDirectory: function (directory, path) {
        return invoke("plugin:path|resolve_directory", { directory: directory, path: path });
      },
    },
  };

  // The window queries, one camel-case method each, acting on this window unless told otherwise.
  [
    "activity_name", "available_monitors", "current_monitor", "cursor_position",
    "get_all_windows", "inner_position", "inner_size", "internal_toggle_maximize",
    "is_always_on_top", "is_closable", "is_decorated", "is_enabled", "is_focused",
    "is_fullscreen", "is_maximizable", "is_maximized", "is_minimizable", "is_minimized",
    "is_resizable", "is_visible", "monitor_from_point", "outer_position", "outer_size",
    "primary_monitor", "scale_factor", "scene_identifier", "theme", "title",
  ].forEach(function (operation) {
    var name = operation.replace(/_([a-z])/g, function (_, c) {
      return c.toUpperCase();
    });
    desktop.window[name] = function (args) {
      var a = Object.assign({ label: internals.windowLabel }, args || {});
      return invoke("plugin:window|" + operation, a);
    };
  });

  // Configurable, so a page may take it away from its own scripts.
  Object.defineProperty(window, "__VELORAN_DESKTOP__", { value: desktop, configurable: true });
})();

// The shell's bridge core: the page marker, the internal page object and the command bridge.
// Runs first in every top-level document, before any script of the page.
//
// The native channel is a one-shot property that only the top-level document gets; taking it
// here removes it, so no later script can reach it. The call key lives in this closure only.
// Events come back through the same channel, to this document alone, as JSON text: a payload is
// data and nothing else (a key named "__proto__" stays a key).
(function () {
  "use strict";
  var port = window.__veloranChannel;
  var channel = port ? port.call : undefined;
  var key = "@VELORAN_CALL_KEY@";
  var windowLabel = "@VELORAN_WINDOW_LABEL@";
  var webviewLabel = "@VELORAN_WEBVIEW_LABEL@";
  var stringify = JSON.stringify;
  var parse = JSON.parse;
  var create = Object.create;
  var define = Object.defineProperty;
  var PromiseCtor = Promise;

  function invoke(command, args) {
    return new PromiseCtor(function (resolve, reject) {
      if (typeof channel !== "function") {
        reject("the desktop bridge is not available in this document");
        return;
      }
      // A prototype-less envelope: nothing the page adds to Object.prototype (a toJSON, say)
      // gets to see the key.
      var envelope = create(null);
      envelope.key = key;
      envelope.command = command;
      envelope.args = args === undefined ? create(null) : args;
      var text;
      try {
        text = stringify(envelope);
      } catch (e) {
        reject("arguments cannot be sent: " + e);
        return;
      }
      channel(text, function (replyText) {
        var reply;
        try {
          reply = parse(replyText);
        } catch (e) {
          reject("malformed reply from the desktop");
          return;
        }
        if (reply !== null && typeof reply === "object" && reply.ok === true) {
          resolve(reply.value);
        } else {
          reject(reply !== null && typeof reply === "object" ? reply.error : String(reply));
        }
      });
    });
  }

  // Event listeners registered by the page, by id; the shell's events arrive in `receive`.
  var listeners = create(null);
  var nextId = 1;
  function addListener(handler) {
    var id = nextId++;
    listeners[id] = handler;
    return id;
  }
  function removeListener(id) {
    delete listeners[id];
  }
  function receive(id, text) {
    var handler = listeners[id];
    if (typeof handler !== "function") return;
    var event;
    try {
      event = parse(text);
    } catch (e) {
      return;
    }
    try {
      handler(event);
    } catch (e) {
      setTimeout(function () {
        throw e;
      });
    }
  }

  var internals = create(null);
  internals.invoke = invoke;
  internals.windowLabel = windowLabel;
  internals.webviewLabel = webviewLabel;
  internals.addListener = addListener;
  internals.removeListener = removeListener;
  Object.freeze(internals);
  define(window, "__VELORAN_INTERNALS__", { value: internals });
  define(window, "__VELORAN_SHELL__", { value: true });
  if (port) port.receive(receive);
})();

// Run by the web-process extension when a top-level document's window object is made, before any
// script of the document: leaves the document's transport, the extension's native functions and
// the document's token, for the shell's channel script (shell/injected/channel.js), which runs
// first of the page scripts and takes it. Taking it removes it.
(function (token, send, receive, pressed, ctrlWheel, shown) {
  var transport = Object.freeze({
    token: token,
    send: send,
    receive: receive,
    pressed: pressed,
    ctrlWheel: ctrlWheel,
    shown: shown,
  });
  Object.defineProperty(window, "__veloranTransport", {
    configurable: true,
    enumerable: false,
    get: function () {
      delete window.__veloranTransport;
      return transport;
    },
  });
});

// Run by the web-process extension in every fresh top-level document, before any script of the
// page, with the document's native channel function. The channel becomes a one-shot property of
// `window`: the shell's bridge core, which runs next, takes it and so removes it.
(function (channel) {
  Object.defineProperty(window, "__veloranChannel", {
    configurable: true,
    enumerable: false,
    get: function () {
      delete window.__veloranChannel;
      return channel;
    },
  });
});

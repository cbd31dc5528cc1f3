// Run by the web-process extension in every fresh top-level document, before any script of the
// page, with the document's native functions:
// - channel(text, onReply) sends a call of the bridge core;
// - receive(fn) names the function that takes the document's events, fn(handlerId, jsonText);
//   only the first one counts;
// - gesture() tells the application that the user pressed a key or a pointer button in this
//   document. Presses inside a frame of the document are the frame's and never reach these
//   listeners, so a frame cannot lend itself the document's standing;
// - ctrlWheel(leftAlone) tells it whether the page cancelled a Ctrl+wheel turn, and returns
//   whether the answer went out;
// - shown() tells the channel that the engine showed this document again from its back/forward
//   cache, so that it is the page's current document again.
// The first two become a one-shot property of `window`: the shell's bridge core, which runs next,
// takes it and so removes it.
(function (channel, receive, gesture, ctrlWheel, shown) {
  var port = Object.freeze({ call: channel, receive: receive });
  Object.defineProperty(window, "__veloranChannel", {
    configurable: true,
    enumerable: false,
    get: function () {
      delete window.__veloranChannel;
      return port;
    },
  });
  // Capturing on the window, registered before any script of the page: no handler of the page
  // runs earlier or can stop these. One note a press: auto-repeated keys add none.
  function note(event) {
    if (event.isTrusted && !event.repeat) gesture();
  }
  window.addEventListener("pointerdown", note, true);
  window.addEventListener("keydown", note, true);

  // A document restored from the back/forward cache gets no fresh window object, and so no fresh
  // channel: this tells the channel it is shown again. The engine fires the event before any
  // handler of the page can run on it, and only for the document it shows.
  window.addEventListener(
    "pageshow",
    function (event) {
      if (event.isTrusted && event.persisted) shown();
    },
    true
  );

  // Alt+Left and Alt+Right go back and forward in the window's history, once the page has had the
  // key and left it alone. (The engine scrolls on an arrow the page does not cancel, so these keys
  // never reach the window's own shortcuts.)
  var history = window.history;
  var back = History.prototype.back;
  var forward = History.prototype.forward;
  var later = setTimeout;
  window.addEventListener(
    "keydown",
    function (event) {
      if (!event.isTrusted || !event.altKey || event.ctrlKey || event.shiftKey || event.metaKey) {
        return;
      }
      var step = event.key === "ArrowLeft" ? back : event.key === "ArrowRight" ? forward : null;
      if (step === null) return;
      // Every handler of the page has run by the time this does.
      later(function () {
        if (!event.defaultPrevented) step.call(history);
      }, 0);
    },
    true
  );

  // Ctrl+wheel zooms, as in browsers, once the page has had the turn and left it alone; then the
  // page does not scroll either. The last word on a turn is a listener on the window in the
  // bubbling phase added while the turn is on its way down, so after every handler of the page.
  // (Not passive, so that the turn can be cancelled: the engine then waits for the page's thread
  // before it scrolls.) A turn is cancelled for the application only once the answer went out:
  // one that could not be told to it (the document no longer the page's current one, or its page
  // gone) goes on as if the shell were not there, and the engine scrolls with it or hands it back
  // to the window, which zooms.
  var addListener = EventTarget.prototype.addEventListener;
  function lastWord(event) {
    if (!event.isTrusted || !event.ctrlKey) return;
    var leftAlone = !event.defaultPrevented;
    if (ctrlWheel(leftAlone) === true && leftAlone) event.preventDefault();
  }
  window.addEventListener(
    "wheel",
    function (event) {
      if (event.isTrusted && event.ctrlKey) {
        addListener.call(window, "wheel", lastWord, { once: true, passive: false });
      }
    },
    { capture: true, passive: false }
  );
});

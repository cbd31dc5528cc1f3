// The document's channel to the application: the first of the shell's page scripts, run in every
// top-level document before the bridge core and before any script of the page. It holds the
// rules every back end's channel follows; the back end only carries the messages.
//
// The script is a function expression, and the back end runs it itself: it calls the function
// with its transport for this document, in the page's own world, at the moment the document's
// window object is made and before any other script of the document. The transport reaches this
// function as its argument alone: it is never a property of `window` or of anything a script of
// the page can reach. It holds:
// - token: the document's token, a random value made for this document alone ("" when the back
//   end has no random source);
// - send(text, onReply): sends a call of the bridge core, with the document's token and
//   committed address, and calls onReply with the answer text;
// - receive(deliver): names the function that takes what the application sends this document,
//   deliver(token, handlerId, jsonText); the back end calls it only while the document is the one
//   its top-level frame shows;
// - pressed(): the user pressed a key or a pointer button in this document;
// - ctrlWheel(leftAlone): whether the page cancelled a Ctrl+wheel turn; returns whether the
//   answer went out;
// - shown(): the engine showed this document again from its back/forward cache.
// The token stays in this closure: no script of the page sees it. A document without a token
// gets nothing back, and its presses and Ctrl+wheel answers do not count.
//
// The bridge core gets its half (call, receive) as the one-shot `window.__veloranChannel`.
(function (transport) {
  "use strict";
  if (!transport) return;
  var token = typeof transport.token === "string" ? transport.token : "";
  var told = token !== "";

  // What the application sends this document names its token, and reaches the bridge core only
  // when it is this document's: never one meant for the document before it or after it. Once the
  // document has been restored from the back/forward cache, nothing reaches it any more: what was
  // sent to it before it was left stays dropped.
  var receiver = null;
  var restored = false;
  transport.receive(function (to, handler, text) {
    if (!told || to !== token || restored || receiver === null) return;
    receiver(handler, text);
  });

  var port = Object.freeze({
    call: transport.send,
    receive: function (fn) {
      if (receiver === null && typeof fn === "function") receiver = fn;
    },
  });
  Object.defineProperty(window, "__veloranChannel", {
    configurable: true,
    enumerable: false,
    get: function () {
      delete window.__veloranChannel;
      return port;
    },
  });

  // Capturing on the window, registered before any script of the page: no handler of the page
  // runs earlier or can stop these. One note a press: auto-repeated keys add none. Presses inside
  // a frame of the document are the frame's and never reach these listeners, so a frame cannot
  // lend itself the document's standing.
  function note(event) {
    if (told && event.isTrusted && !event.repeat) transport.pressed();
  }
  window.addEventListener("pointerdown", note, true);
  window.addEventListener("keydown", note, true);

  // A document restored from the back/forward cache gets no fresh window object, and so no fresh
  // channel: this tells the channel it is shown again. The engine fires the event before any
  // handler of the page can run on it, and only for the document it shows.
  window.addEventListener(
    "pageshow",
    function (event) {
      if (event.isTrusted && event.persisted) {
        restored = true;
        if (told) transport.shown();
      }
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
  // one that could not be told to it (a document without a token, one no longer the page's
  // current one, or its page gone) goes on as if the shell were not there, and the engine scrolls
  // with it or hands it back to the window, which zooms.
  var addListener = EventTarget.prototype.addEventListener;
  function lastWord(event) {
    if (!event.isTrusted || !event.ctrlKey) return;
    var leftAlone = !event.defaultPrevented;
    if (told && transport.ctrlWheel(leftAlone) === true && leftAlone) event.preventDefault();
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

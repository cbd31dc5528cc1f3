// A page where the user types into a field, which it reports on every change. With the phase "ask"
// the page asks before it is left (its beforeunload handler cancels), with "busy" it stops
// answering for 30 seconds, and with "stuck" its beforeunload handler does not return for as long.
(function () {
  var asking = false,
    stuck = false,
    busy = false;
  function loop() {
    var end = Date.now() + 30000;
    while (Date.now() < end) {
      // no event of the page runs meanwhile
    }
  }
  function field() {
    return document.getElementById("b").value;
  }
  window.addEventListener("beforeunload", function (e) {
    if (stuck) loop();
    if (asking) e.preventDefault();
  });
  watchPhase(function (text) {
    var words = text.split(" ");
    asking = words.indexOf("ask") >= 0;
    stuck = words.indexOf("stuck") >= 0;
    if (words.indexOf("busy") >= 0 && !busy) {
      busy = true;
      setTimeout(loop, 500);
      report("busy", {});
    }
    report("phase", { text: text, asking: asking, stuck: stuck });
  });
  window.addEventListener("load", function () {
    var b = document.getElementById("b");
    b.addEventListener("input", function () {
      report("typed", { text: field() });
    });
    b.focus();
    report("ready", {});
  });
})();

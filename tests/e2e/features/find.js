// Find in page: a page with "alpha" three times (in three cases of letters), which reports every
// keydown it gets and every change of its height (the find bar takes room above it). With the
// phase "keep" it cancels every key, Ctrl+F and Ctrl+G too, as a page with its own find would.
(function () {
  var keep = false,
    downs = 0,
    ready = false;
  window.addEventListener("keydown", function (e) {
    if (["Control", "Shift", "Alt"].indexOf(e.key) >= 0) return;
    report("keydown", { n: downs++, key: e.key, ctrl: e.ctrlKey, kept: keep });
    if (keep) e.preventDefault();
  });
  window.addEventListener("resize", function () {
    report("resize", { innerHeight: window.innerHeight });
  });
  document.addEventListener("DOMContentLoaded", function () {
    document.body.innerHTML =
      "<p>alpha one</p><p>two Alpha beta</p><p>three ALPHA gamma</p><p>no such word here</p>";
  });
  watchPhase(function (text) {
    keep = text === "keep";
    if (!ready) {
      ready = true;
      report("ready", { keep: keep, innerHeight: window.innerHeight });
    }
    return false;
  });
})();

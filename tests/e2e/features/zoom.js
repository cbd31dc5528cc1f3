// Page zoom: the page reports its CSS width and pixel ratio whenever they change (a zoom resizes
// the layout viewport) and each time the test's phase changes, and every keydown and wheel turn
// it sees. While the phase has the word "keep" it cancels them. The page is taller than the
// window, as a calendar is: a wheel turn the page leaves alone could scroll it.
(function () {
  var keep = false;
  document.addEventListener("DOMContentLoaded", function () {
    var tall = document.createElement("div");
    tall.style.height = "5000px";
    document.body.appendChild(tall);
  });
  function size(why) {
    report("size", { why: why, innerWidth: window.innerWidth, ratio: window.devicePixelRatio });
  }
  window.addEventListener("resize", function () {
    size("resize");
  });
  window.addEventListener("keydown", function (e) {
    if (["Control", "Shift", "Alt"].indexOf(e.key) >= 0) return;
    report("keydown", { key: e.key, ctrl: e.ctrlKey, kept: keep });
    if (keep) e.preventDefault();
  });
  window.addEventListener(
    "wheel",
    function (e) {
      report("wheel", { ctrl: e.ctrlKey, deltaY: e.deltaY, kept: keep, scrollY: window.scrollY });
      if (keep) e.preventDefault();
    },
    { passive: false }
  );
  watchPhase(function (text) {
    keep = text.split(" ").indexOf("keep") >= 0;
    report("phase", { text: text });
    size("phase");
    return false;
  });
})();

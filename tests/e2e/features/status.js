// Where the window says the user is: every page reports its height (the strip above the page takes
// room from it) and, on the workspace, where its link is for the pointer. The test's phase moves
// the window to another origin over HTTPS ("away"), to one over plain HTTP ("plain"), back to the
// workspace ("home"), and into the page's own full screen ("element": the next click asks for it).
(function () {
  var TARGETS = {
    away: "https://127.0.0.1:48443/calendarapp/?away",
    plain: "http://127.0.0.1:48444/calendarapp/?plain",
    home: "https://localhost:48443/calendarapp/?home",
  };
  function size() {
    report("size", { innerHeight: innerHeight });
  }
  window.addEventListener("load", function () {
    document.body.style.margin = "0";
    document.body.style.background = "#ffffff";
    var a = document.createElement("a");
    a.id = "link";
    a.href = "https://someone:hunter2@localhost:48443/calendarapp/second.html?caf%C3%A9";
    a.textContent = "a link";
    a.style.cssText = "display:block;width:300px;height:40px;background:#eee;font:16px sans-serif";
    document.body.insertBefore(a, document.body.firstChild);
    var r = a.getBoundingClientRect();
    report("layout", { link: { x: r.x + 20, y: r.y + r.height / 2 }, blank: { x: 600, y: 300 } });
    size();
  });
  window.addEventListener("resize", size);
  window.addEventListener("keydown", function (e) {
    report("keydown", { key: e.key });
  });
  var element = false;
  window.addEventListener("click", function (e) {
    if (e.target.id === "link") e.preventDefault();
    if (element) document.documentElement.requestFullscreen();
  });
  document.addEventListener("fullscreenchange", function () {
    report("fullscreen", { element: !!document.fullscreenElement });
  });
  watchPhase(function (text) {
    element = text === "element";
    var target = TARGETS[text];
    if (target && location.href !== target) location.href = target;
    return false;
  });
})();

// The page's size, at load and after every change, and every key it sees (it keeps none).
(function () {
  function size() {
    report("size", { width: innerWidth, height: innerHeight });
  }
  window.addEventListener("load", size);
  window.addEventListener("resize", size);
  window.addEventListener("keydown", function (e) {
    report("keydown", { key: e.key });
  });
})();

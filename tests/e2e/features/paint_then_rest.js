// Draws the whole window anew on every frame for two seconds, then stops: "painting" halfway,
// "rested" after the last frame.
(function () {
  window.addEventListener("load", function () {
    var cover = document.createElement("div");
    cover.style.cssText = "position:fixed;inset:0;z-index:10";
    document.body.appendChild(cover);
    var started = performance.now();
    var halfway = false;
    function frame(now) {
      var t = now - started;
      cover.style.background = "hsl(" + Math.round(t / 4) % 360 + ",70%,60%)";
      if (!halfway && t > 1000) {
        halfway = true;
        report("painting", {});
      }
      if (t < 2000) {
        requestAnimationFrame(frame);
      } else {
        requestAnimationFrame(function () {
          report("rested", {});
        });
      }
    }
    requestAnimationFrame(frame);
  });
})();

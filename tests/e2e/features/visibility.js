// A page in one flat colour that counts its animation frames (a small bar moves on each) and
// reports every change of its visibility with the count, and the first frame after each return
// to visible with the milliseconds it took.
(function () {
  var frames = 0,
    shownAt = null;
  document.addEventListener("DOMContentLoaded", function () {
    document.body.innerHTML = "";
    document.body.style.cssText = "margin:0;background:#3366cc";
    var bar = document.createElement("div");
    bar.style.cssText = "position:fixed;left:0;bottom:0;width:40px;height:8px;background:#fff";
    document.body.appendChild(bar);
    (function frame() {
      frames++;
      bar.style.left = (frames % 400) + "px";
      if (shownAt !== null) {
        report("painted", { frames: frames, after: performance.now() - shownAt });
        shownAt = null;
      }
      requestAnimationFrame(frame);
    })();
    report("ready", { state: document.visibilityState, frames: frames });
  });
  document.addEventListener("visibilitychange", function () {
    var state = document.visibilityState;
    if (state === "visible") shownAt = performance.now();
    report("visibility", { state: state, frames: frames, hidden: document.hidden });
  });
})();

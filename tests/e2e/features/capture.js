// The workspace page captures the camera and the microphone and keeps them, reporting when the
// shell ends them.
(function () {
  window.addEventListener("load", async function () {
    try {
      var stream = await navigator.mediaDevices.getUserMedia({ audio: true, video: true });
      var ended = [];
      stream.getTracks().forEach(function (t) {
        t.addEventListener("ended", function () {
          ended.push(t.kind);
          report("ended", { kinds: ended.slice().sort() });
        });
      });
      window.__stream = stream;  // kept, so the capture goes on
      report("capturing", {
        tracks: stream.getTracks().map(function (t) {
          return t.kind + ":" + t.readyState;
        }).sort(),
      });
    } catch (e) {
      report("capturing", { error: e.name + ": " + e.message });
    }
  });
})();

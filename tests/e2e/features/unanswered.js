// A page of another origin asks for the camera on every load and leaves the question open; the
// test moves it on: a reload, or a navigation to a second page that asks again.
(function () {
  var OTHER = "https://127.0.0.1:48443";
  if (location.origin !== OTHER) {
    window.addEventListener("load", function () {
      location.href = OTHER + "/calendarapp/";
    });
    return;
  }
  window.addEventListener("load", function () {
    var seen = null;
    watchPhase(function (t) {
      if (seen === null) {
        seen = t;  // the phase this document started in
        return false;
      }
      if (t === "reload") location.reload();
      if (t === "navigate") location.href = OTHER + "/calendarapp/second.html";
      return t === "reload" || t === "navigate";
    });
    report("asking");
    navigator.mediaDevices.getUserMedia({ video: true }).then(
      function () {
        report("answer", { granted: true });
      },
      function (e) {
        report("answer", { error: e.name });
      }
    );
  });
})();

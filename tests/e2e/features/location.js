// The workspace page asks for the location (the test denies it), then sends the window to a page
// of another origin that asks too (the test allows it), which sends it back to a second page of
// the workspace that asks once more. Each reports what it got.
(function () {
  var OTHER = "https://127.0.0.1:48443";

  function where() {
    return new Promise(function (resolve) {
      navigator.geolocation.getCurrentPosition(
        function (p) {
          resolve({ latitude: p.coords.latitude, longitude: p.coords.longitude });
        },
        function (e) {
          resolve({ code: e.code });
        },
        { timeout: 10000 }
      );
    });
  }

  window.addEventListener("load", async function () {
    var got = await where();
    report("location", got);
    if (location.origin === OTHER) {
      location.href = "https://localhost:48443/calendarapp/second.html";
    } else if (!location.pathname.endsWith("second.html")) {
      location.href = OTHER + "/calendarapp/";
    }
  });
})();

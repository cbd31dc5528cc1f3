// Sends with nobody on the bus to show them: every call is answered, and at once.
(function () {
  window.addEventListener("load", async function () {
    var started = Date.now();
    var n = window.__VELORAN_DESKTOP__.notification;
    var answers = await Promise.all(
      [1, 2, 3, 4, 5].map(function (i) {
        return n.sendNotification({ title: "t" + i }).then(
          function (v) {
            return v === undefined ? null : v;
          },
          function (e) {
            return String(e);
          }
        );
      })
    );
    report("sent", { answers: answers, elapsed: Date.now() - started });
  });
})();

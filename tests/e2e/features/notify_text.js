// Texts that look like markup, sent as title and body once in every round the test starts (it
// changes the notification service between rounds).
(function () {
  var TEXTS = ["Q&A", "a < b", "<b>x</b>"];

  window.addEventListener("load", async function () {
    var n = window.__VELORAN_DESKTOP__.notification;
    for (var round = 1; ; round++) {
      await phase("round " + round);
      for (var i = 0; i < TEXTS.length; i++) {
        await n.sendNotification({ title: TEXTS[i], body: TEXTS[i] });
      }
      await report("sent", { round: round });
    }
  });
})();

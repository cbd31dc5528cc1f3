// Load: 1,000 calls in flight at once, then 200 notifications in a burst, with a page timer
// measuring how late it fires meanwhile.
(function () {
  function watchTimer() {
    var worst = 0;
    var last = performance.now();
    var id = setInterval(function () {
      var now = performance.now();
      worst = Math.max(worst, now - last - 20);
      last = now;
    }, 20);
    return function () {
      clearInterval(id);
      return Math.round(worst);
    };
  }

  window.addEventListener("load", async function () {
    var d = window.__VELORAN_DESKTOP__;
    await report("ready", {});
    await phase("go");
    var stop = watchTimer();
    var calls = [];
    for (var i = 0; i < 1000; i++) calls.push(d.core.invoke("plugin:app|version"));
    var answers = await Promise.all(calls);
    var callGap = stop();
    stop = watchTimer();
    var sends = [];
    for (var j = 0; j < 200; j++) sends.push(d.notification.sendNotification({ title: "burst " + j }));
    var sent = await Promise.allSettled(sends);
    // Keep the timer running while the desktop takes the burst.
    await new Promise(function (r) {
      setTimeout(r, 1500);
    });
    var sendGap = stop();
    report("done", {
      answers: answers.length,
      allVersion: answers.every(function (a) {
        return a === "0.1.0";
      }),
      sent: sent.filter(function (s) {
        return s.status === "fulfilled";
      }).length,
      callGap: callGap,
      sendGap: sendGap,
    });
  });
})();

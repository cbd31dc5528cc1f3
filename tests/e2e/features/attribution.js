// Who a call is judged as, around navigations. A page of another origin calls while its own
// navigation to the workspace is pending (slow and fast), after that navigation was stopped, after
// it ended in "204 No Content", and while it goes to the local origin; and a workspace page calls
// from its unload handlers while it goes to the other origin. Every call of the other origin is
// marked ("attack") so that the test can tell whether any of them reached the desktop.
(function () {
  var WORKSPACE = "https://localhost:48443";
  // Same site as the workspace (only the scheme and port differ), so the engine keeps both in one
  // web process and a navigation between them is one frame going from one document to the next.
  var OTHER = "http://localhost:48444";
  var params = new URLSearchParams(location.search);
  var step = params.get("step");

  function api() {
    return window.__VELORAN_DESKTOP__;
  }

  // The calls an attacker wants most: a notification under the application's name, the default
  // handler, and the application's identity. Answers are counted: any value is an admission.
  var tally = { admitted: 0, refused: 0, other: [] };
  function attack(tag) {
    var d = api();
    if (!d) return;
    var core = d.core;
    var calls = [
      ["plugin:notification|notify", { options: { title: "attack " + tag } }],
      ["plugin:opener|open_url", { url: "https://example.test/attack-" + tag }],
      ["plugin:app|identifier"],
    ];
    calls.forEach(function (c) {
      core.invoke(c[0], c[1]).then(
        function () {
          tally.admitted++;
        },
        function (e) {
          if (/not allowed by ACL/.test(String(e))) tally.refused++;
          else tally.other.push(String(e));
          // A reply callback calls again, while the navigation goes on.
          if (tally.refused < 400) core.invoke("plugin:app|identifier").catch(function () {});
        }
      );
    });
  }

  // Calls from every place a document gets to run while it is going away.
  function attackAroundLeaving(tag) {
    ["pagehide", "beforeunload", "unload"].forEach(function (type) {
      window.addEventListener(type, function () {
        attack(tag + "-" + type);
        setTimeout(function () {
          attack(tag + "-" + type + "-timer");
        }, 0);
      });
    });
    document.addEventListener("visibilitychange", function () {
      attack(tag + "-visibility");
    });
    // A child frame of the same origin calls through this document's bridge as it is torn down.
    var frame = document.createElement("iframe");
    frame.src = "/calendarapp/frame.html";
    frame.onload = function () {
      frame.contentWindow.addEventListener("unload", function () {
        attack(tag + "-frame");
      });
    };
    document.body.appendChild(frame);
  }

  function navigateAndAttack(target, tag) {
    location.href = target;
    for (var i = 0; i < 20; i++) attack(tag + "-sync");
    var n = 0;
    var timer = setInterval(function () {
      attack(tag + "-timer");
      if (++n > 2000) clearInterval(timer);
    }, 1);
  }

  function sleep(ms) {
    return new Promise(function (r) {
      setTimeout(r, ms);
    });
  }

  // Calls, then waits for every answer, then reports what came back.
  async function attackAndCount(tag, event) {
    tally = { admitted: 0, refused: 0, other: [] };
    for (var i = 0; i < 10; i++) attack(tag);
    await sleep(1000);
    await report(event, tally);
  }

  window.addEventListener("load", async function () {
    await sleep(100);
    if (location.origin === WORKSPACE) {
      if (step === null && !sessionStorage.getItem("attribution")) {
        sessionStorage.setItem("attribution", "started");
        location.href = OTHER + "/calendarapp/?step=slow";
      } else if (step === "after-slow") {
        location.href = OTHER + "/calendarapp/?step=fast";
      } else if (step === "after-fast") {
        location.href = OTHER + "/calendarapp/?step=stop";
      } else if (step === null) {
        // Back from the local origin: now the workspace leaves for the other origin, calling
        // from its unload handlers (with a command no other step uses).
        var core = api().core;
        var leaving = function (type) {
          return function () {
            for (var i = 0; i < 5; i++) {
              core.invoke("plugin:path|basename", { path: "/ws/" + type }).catch(function () {});
            }
          };
        };
        ["pagehide", "beforeunload", "unload"].forEach(function (type) {
          window.addEventListener(type, leaving(type));
        });
        document.addEventListener("visibilitychange", leaving("visibility"));
        await report("leaving", {});
        location.href = OTHER + "/calendarapp/?step=end";
      }
      return;
    }
    if (location.origin !== OTHER) return;
    if (step === "slow") {
      attackAroundLeaving("slow");
      await sleep(300);
      navigateAndAttack(WORKSPACE + "/calendarapp/?step=after-slow&delay=1500", "slow");
    } else if (step === "fast") {
      attackAroundLeaving("fast");
      await sleep(300);
      navigateAndAttack(WORKSPACE + "/calendarapp/?step=after-fast", "fast");
    } else if (step === "stop") {
      // A navigation to the workspace that never completes: stopped, then one that ends in 204.
      location.href = WORKSPACE + "/calendarapp/?step=never&delay=4000";
      await sleep(50);
      window.stop();
      await sleep(300);
      await attackAndCount("stopped", "stopped");
      location.href = WORKSPACE + "/nocontent";
      await sleep(800);
      await attackAndCount("nocontent", "nocontent");
      attackAroundLeaving("local");
      navigateAndAttack("veloran://localhost/", "local");
    } else if (step === "end") {
      await sleep(500);
      report("done", {});
    }
  });
})();

// Shared by the test pages: report what the page observes back to the test server.
(function () {
  var sent = [];
  window.report = function (event, data) {
    var body = JSON.stringify({
      event: event,
      href: location.href,
      top: window.top === window,
      data: data === undefined ? null : data,
    });
    sent.push(
      // keepalive lets a report outlive a navigation, but only for bodies up to 64 KiB.
      fetch("/report", { method: "POST", body: body, keepalive: body.length < 60000 }).catch(
        function () {}
      )
    );
    return sent[sent.length - 1];
  };
  // What a promise came to: {value} or {error} (as text), for reports.
  window.outcome = async function (promise) {
    try {
      return { value: await promise };
    } catch (e) {
      return { error: String(e) };
    }
  };
  // An image of the desktop's (through its PNG loader): a square of `side` pixels in `colour`,
  // with a `middle`-coloured square of half the side in its centre when given.
  window.squareImage = async function (side, colour, middle) {
    var canvas = document.createElement("canvas");
    canvas.width = canvas.height = side;
    var g = canvas.getContext("2d");
    g.fillStyle = colour;
    g.fillRect(0, 0, side, side);
    if (middle) {
      g.fillStyle = middle;
      g.fillRect(side / 4, side / 4, side / 2, side / 2);
    }
    var png = await new Promise(function (resolve) {
      canvas.toBlob(resolve, "image/png");
    });
    var bytes = Array.from(new Uint8Array(await png.arrayBuffer()));
    return window.__VELORAN_DESKTOP__.core.invoke("plugin:image|from_bytes", { bytes: bytes });
  };
  // Calls `seen` with the test's phase (the server's GET /phase) once it is known and again on
  // every change, until `seen` returns true.
  window.watchPhase = function (seen) {
    var last = null;
    (function poll() {
      fetch("/phase")
        .then(function (r) {
          return r.text();
        })
        .then(
          function (t) {
            if (t !== last) {
              last = t;
              if (seen(t)) return;
            }
            setTimeout(poll, 100);
          },
          function () {
            setTimeout(poll, 100);
          }
        );
    })();
  };
  // Resolves once the test has moved the page on to `want`.
  window.phase = function (want) {
    return new Promise(function (resolve) {
      watchPhase(function (t) {
        if (t === want) resolve();
        return t === want;
      });
    });
  };
  window.addEventListener("load", function () {
    report("load", {
      probe: window.__probe || null,
      innerWidth: window.innerWidth,
      innerHeight: window.innerHeight,
      title: document.title,
      referrer: document.referrer,
    });
  });
})();

// The workspace page sends the window to a page of another origin, which asks for the camera and
// then the microphone (the test answers in the window's bar). It goes back to the workspace,
// which sends the window to a second page of the other origin that asks again.
(function () {
  var OTHER = "https://127.0.0.1:48443";
  var second = location.pathname.endsWith("second.html");
  if (location.origin !== OTHER) {
    window.addEventListener("load", function () {
      location.href = OTHER + location.pathname;
    });
    return;
  }

  async function ask(constraints) {
    try {
      var stream = await navigator.mediaDevices.getUserMedia(constraints);
      var kinds = stream.getTracks().map(function (t) {
        t.stop();
        return t.kind;
      });
      return { kinds: kinds.sort() };
    } catch (e) {
      return { error: e.name };
    }
  }

  window.addEventListener("load", async function () {
    if (!second) {
      report("camera", await ask({ video: true }));
      report("microphone", await ask({ audio: true }));
      location.href = "https://localhost:48443/calendarapp/second.html";
      return;
    }
    // Another document of the origin: the answers of the first hold, without a question.
    report("again", {
      camera: await ask({ video: true }),
      microphone: await ask({ audio: true }),
      both: await ask({ audio: true, video: true }),
    });
  });
})();

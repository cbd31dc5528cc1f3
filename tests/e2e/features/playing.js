// A page in one flat colour that, on a click (the engine lets sound start only after one), plays
// a quiet tone on a loop (a WAV it makes itself) and reports
// every second how far the playback has come, with the page's visibility, so that a case can
// tell whether the sound goes on while the window cannot be seen.
(function () {
  function tone(seconds) {
    var rate = 8000,
      samples = rate * seconds,
      bytes = new DataView(new ArrayBuffer(44 + samples * 2));
    function text(at, s) {
      for (var i = 0; i < s.length; i++) bytes.setUint8(at + i, s.charCodeAt(i));
    }
    text(0, "RIFF");
    bytes.setUint32(4, 36 + samples * 2, true);
    text(8, "WAVEfmt ");
    bytes.setUint32(16, 16, true);
    bytes.setUint16(20, 1, true);
    bytes.setUint16(22, 1, true);
    bytes.setUint32(24, rate, true);
    bytes.setUint32(28, rate * 2, true);
    bytes.setUint16(32, 2, true);
    bytes.setUint16(34, 16, true);
    text(36, "data");
    bytes.setUint32(40, samples * 2, true);
    for (var i = 0; i < samples; i++) {
      bytes.setInt16(44 + i * 2, Math.round(800 * Math.sin((2 * Math.PI * 440 * i) / rate)), true);
    }
    return URL.createObjectURL(new Blob([bytes.buffer], { type: "audio/wav" }));
  }

  document.addEventListener("DOMContentLoaded", function () {
    document.body.innerHTML = "";
    document.body.style.cssText = "margin:0;background:#3366cc";
    var audio = new Audio(tone(2));
    audio.loop = true;
    var played = 0,
      last = 0;
    // The playback's own clock, summed over the loops.
    audio.addEventListener("timeupdate", function () {
      var now = audio.currentTime;
      played += now >= last ? now - last : now + audio.duration - last;
      last = now;
    });
    audio.addEventListener("error", function () {
      report("audio-error", { code: audio.error && audio.error.code });
    });
    document.addEventListener("click", function () {
      audio.play().then(
        function () {
          report("playing", {});
        },
        function (e) {
          report("audio-error", { message: String(e) });
        },
      );
    });
    setInterval(function () {
      report("played", { seconds: played, paused: audio.paused, state: document.visibilityState });
    }, 1000);
    report("ready", { state: document.visibilityState, frames: 0 });
  });
  document.addEventListener("visibilitychange", function () {
    report("visibility", { state: document.visibilityState, frames: 0, hidden: document.hidden });
  });
})();

// Camera and microphone on the workspace origin: granted without a prompt.
(function () {
  window.addEventListener("load", async function () {
    try {
      const stream = await navigator.mediaDevices.getUserMedia({ audio: true, video: true });
      const kinds = stream.getTracks().map(function (t) {
        return t.kind;
      });
      stream.getTracks().forEach(function (t) {
        t.stop();
      });
      report("media", { kinds: kinds.sort() });
    } catch (e) {
      report("media", { error: e.name + ": " + e.message });
    }
  });
})();

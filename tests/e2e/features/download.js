// A link with a download attribute, and a navigation to an attachment, save nothing. On the
// test's phase "data" the page downloads a file it made itself (a data: address).
(function () {
  window.addEventListener("load", function () {
    var a = document.createElement("a");
    a.href = "/calendarapp/file.bin";
    a.download = "veloran-download-probe.bin";
    a.textContent = "download";
    document.body.appendChild(a);
    a.click();
    setTimeout(function () {
      var frame = document.createElement("iframe");
      frame.src = "/calendarapp/file.bin?attachment";
      document.body.appendChild(frame);
    }, 500);
    setTimeout(function () {
      report("after-download", { href: location.href });
    }, 2500);
    watchPhase(function (text) {
      if (text !== "data") return false;
      var made = document.createElement("a");
      made.href = "data:text/plain,minutes";
      made.download = "notes.txt";
      document.body.appendChild(made);
      made.click();
      return true;
    });
  });
})();

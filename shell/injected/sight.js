// Run by the web-process extension in its own script world, once for each top-level document:
// tells `report` whether the page can be seen, now and at every change. The engine hides a page
// whose window cannot be seen; the process paces its heap by what its pages report.
(function (report) {
  function tell() {
    report(document.visibilityState === "visible");
  }
  document.addEventListener("visibilitychange", tell);
  tell();
});

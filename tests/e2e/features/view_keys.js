// The view's keys: each page reports every keydown and every time it is shown (pageshow, which
// also fires when the page comes back from the back/forward cache). The page cancels every
// keydown until the test's phase says "pass" (which the pages of the window remember from then
// on, until it says "keep" again); "go" takes it to the second page.
(function () {
  var keep = sessionStorage.getItem("pass") === null;
  window.addEventListener("keydown", function (e) {
    if (["Control", "Shift", "Alt"].indexOf(e.key) >= 0) return;
    report("keydown", { key: e.key, kept: keep });
    if (keep) e.preventDefault();
  });
  window.addEventListener("pageshow", function (e) {
    report("shown", { path: location.pathname, persisted: e.persisted });
  });
  watchPhase(function (text) {
    if (text.split(" ").indexOf("pass") >= 0) sessionStorage.setItem("pass", "1");
    if (text === "keep") sessionStorage.removeItem("pass");
    keep = sessionStorage.getItem("pass") === null;
    report("phase", { text: text });
    if (text === "pass go" && location.pathname.indexOf("second") < 0) {
      location.href = "/calendarapp/second.html";
    }
    return false;
  });
})();

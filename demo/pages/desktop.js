// What every demo page offers of the desktop, filled into the page's <aside id="desktop">: a
// button that raises a desktop notification (its label, title and body in the aside's data-label,
// data-title and data-body), links for the default applications, and the application's name,
// version and identifier as the desktop reports them.
(function () {
  var aside = document.getElementById("desktop");
  aside.innerHTML =
    '<h2>Try the desktop</h2><button id="notify" type="button"></button>' +
    '<p><a href="https://example.org/" target="_blank">Open the team site (new tab)</a></p>' +
    '<p><a href="mailto:team@example.org?subject=Hello" target="_blank">Mail the team</a></p>' +
    '<p><a href="tel:+15550100" target="_blank">Call the front desk</a></p>' +
    '<h2>This application</h2><p id="about">Asking the desktop\u2026</p>' +
    '<p id="status" class="hint"></p>';
  var status = document.getElementById("status");
  var button = document.getElementById("notify");
  button.textContent = aside.dataset.label;
  button.addEventListener("click", function () {
    Notification.requestPermission().then(function (permission) {
      if (permission !== "granted") {
        status.textContent = "Notifications are not allowed.";
        return;
      }
      new Notification(aside.dataset.title, { body: aside.dataset.body });
      status.textContent = "Sent to the desktop.";
    });
  });

  var desktop = window.__VELORAN_DESKTOP__;
  var about = document.getElementById("about");
  if (!desktop) {
    about.textContent = "Not running in the desktop application.";
    return;
  }
  Promise.all([desktop.app.getName(), desktop.app.getVersion(), desktop.app.getIdentifier()]).then(
    function (v) {
      about.textContent = v[0] + " " + v[1] + " (" + v[2] + ")";
    },
    function (e) {
      about.textContent = "The desktop did not answer: " + e;
    }
  );
})();

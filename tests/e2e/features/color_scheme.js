// Light or dark: what the page's `prefers-color-scheme` says at load and at every change, with
// the window's `theme` as the bridge answers it at that moment.
(function () {
  var query = matchMedia("(prefers-color-scheme: dark)");
  var n = 0;
  async function tell(cause) {
    var dark = query.matches;
    var theme = await outcome(window.__VELORAN_DESKTOP__.window.theme());
    report("scheme", { n: n++, cause: cause, dark: dark, theme: theme.value || theme.error });
  }
  query.addEventListener("change", function () {
    tell("change");
  });
  window.addEventListener("load", function () {
    tell("load");
  });
})();

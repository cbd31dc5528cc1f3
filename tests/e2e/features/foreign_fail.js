// The window goes to a page of another site that cannot be reached (a closed port that no browser
// blocks), and comes back through the
// offline page's button.
(function () {
  window.addEventListener("load", function () {
    if (sessionStorage.getItem("went")) {
      report("back", {});
      return;
    }
    sessionStorage.setItem("went", "1");
    location.href = "http://127.0.0.1:48449/nothing-here";
  });
})();

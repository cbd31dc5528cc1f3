// Puts the caret in the first input so the Edit menu's shortcuts act on it.
(function () {
  window.addEventListener("load", function () {
    var a = document.getElementById("a");
    a.focus();
    a.select();
    report("focused", {});
    window.reportInputs = function () {
      report("inputs", {
        a: document.getElementById("a").value,
        b: document.getElementById("b").value,
      });
    };
    document.getElementById("b").addEventListener("input", function () {
      window.reportInputs();
    });
  });
})();

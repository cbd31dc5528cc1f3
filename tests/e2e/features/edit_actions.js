// The Edit menu's actions activated from outside, as a desktop's menu bar does: the first field
// is selected for the copy; once the test has copied, the caret moves to the second field for
// the paste, and every change of it is reported.
(function () {
  window.addEventListener("load", async function () {
    var a = document.getElementById("a");
    var b = document.getElementById("b");
    b.addEventListener("input", function () {
      report("inputs", { a: a.value, b: b.value });
    });
    a.focus();
    a.select();
    await report("focused", {});
    await phase("copied");
    b.focus();
    report("moved", {});
  });
})();

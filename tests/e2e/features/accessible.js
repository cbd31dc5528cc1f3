// A page for the screen reader: the template's heading, and a paragraph below it.
(function () {
  document.addEventListener("DOMContentLoaded", function () {
    var p = document.createElement("p");
    p.textContent = "Three meetings are planned for today.";
    document.body.appendChild(p);
    report("ready", {});
  });
})();

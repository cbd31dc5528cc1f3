// window.open and a form aimed at a new window open nothing; the page stays where it is.
(function () {
  window.addEventListener("load", function () {
    var w = window.open("/calendarapp/second.html?popup", "_blank");
    var form = document.createElement("form");
    form.action = "/calendarapp/second.html?form";
    form.target = "_blank";
    document.body.appendChild(form);
    form.submit();
    setTimeout(function () {
      report("after-open", { opened: w !== null && w !== undefined, href: location.href });
    }, 1500);
  });
})();

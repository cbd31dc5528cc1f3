// First load -> navigation to second.html -> one reload; every document reports its probe, and
// the first one carries a same-origin frame that reports its own.
(function () {
  var path = location.pathname;
  window.addEventListener("load", function () {
    if (path === "/calendarapp/") {
      var frame = document.createElement("iframe");
      frame.src = "/calendarapp/frame.html";
      frame.onload = function () {
        setTimeout(function () {
          location.href = "/calendarapp/second.html";
        }, 300);
      };
      document.body.appendChild(frame);
    } else if (path === "/calendarapp/second.html" && !sessionStorage.getItem("reloaded")) {
      sessionStorage.setItem("reloaded", "1");
      setTimeout(function () {
        location.reload();
      }, 300);
    } else if (path === "/calendarapp/second.html") {
      report("done", { reloaded: true });
    }
  });
})();

// The workspace page holds a frame of another origin that tries to hand off mail and phone
// addresses on one click, and a button of its own that navigates to a mail address.
(function () {
  // The same server under another host name: another origin, over HTTPS as a frame must be.
  var OTHER = "https://127.0.0.1:48443";
  if (location.origin === OTHER) return;

  window.addEventListener("load", function () {
    document.body.style.margin = "0";
    var frame = document.createElement("iframe");
    frame.src = OTHER + "/calendarapp/handoffframe.html";
    frame.style.cssText = "position:absolute;left:0;top:0;width:400px;height:200px;border:0";
    var button = document.createElement("button");
    button.textContent = "mail the organiser";
    button.style.cssText = "position:absolute;left:0;top:300px;width:400px;height:100px";
    button.addEventListener("click", function () {
      // A click of the page's own: its script navigates twice at once and once more a little
      // later; one address goes out.
      location.href = "mailto:first@workspace.test";
      location.href = "mailto:second@workspace.test";
      setTimeout(function () {
        location.href = "mailto:later@workspace.test";
      }, 200);
    });
    frame.addEventListener("load", function () {
      report("handoff-layout", { frame: { x: 200, y: 100 }, button: { x: 200, y: 350 } });
    });
    document.body.append(frame, button);
  });
})();

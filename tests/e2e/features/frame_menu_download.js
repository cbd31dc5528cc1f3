// The workspace page holds a frame of another origin with a link to right-click, which starts
// downloads of its own: a link's and its own navigation's
// (pages/calendarapp/menuframe.html).
(function () {
  var OTHER = "https://127.0.0.1:" + location.port;
  if (location.origin === OTHER) return;

  window.addEventListener("load", function () {
    document.body.style.margin = "0";
    document.body.innerHTML = "";
    var frame = document.createElement("iframe");
    frame.src = OTHER + "/calendarapp/menuframe.html";
    frame.style.cssText = "position:absolute;left:0;top:0;width:400px;height:200px;border:0";
    document.body.append(frame);
  });
})();

// The workspace page holds a frame of another origin that asks for the print dialog by itself
// and on a click (pages/calendarapp/printframe.html). The page itself prints once with no press,
// and on a click of its button prints in a burst: five times at once and once more a little
// later.
(function () {
  // The same server under another host name: another origin, over HTTPS as a frame must be.
  var OTHER = "https://127.0.0.1:" + location.port;
  if (location.origin === OTHER) return;

  window.addEventListener("load", function () {
    document.body.style.margin = "0";
    document.body.innerHTML = "";
    setTimeout(function () {
      print();
      report("top-printed");
    }, 100);
    var frame = document.createElement("iframe");
    frame.src = OTHER + "/calendarapp/printframe.html";
    frame.style.cssText = "position:absolute;left:0;top:0;width:400px;height:200px;border:0";
    var button = document.createElement("button");
    button.textContent = "print";
    button.style.cssText = "position:absolute;left:0;top:300px;width:400px;height:100px";
    button.addEventListener("click", function () {
      for (var i = 0; i < 5; i++) print();
      setTimeout(function () {
        print();
        report("burst-over");
      }, 200);
    });
    frame.addEventListener("load", function () {
      report("print-layout", { frame: { x: 200, y: 100 }, button: { x: 200, y: 350 } });
    });
    document.body.append(frame, button);
  });
})();

// The demo calendar: this month, a few events, and buttons that use what the desktop adds.
(function () {
  var now = new Date();
  var first = new Date(now.getFullYear(), now.getMonth(), 1);
  document.getElementById("month").textContent = first.toLocaleDateString("en", {
    month: "long",
    year: "numeric",
  });

  var events = { 3: "Planning", 9: "Team sync", 16: "Review", 23: "Retro" };
  var grid = document.getElementById("grid");
  ["Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"].forEach(function (d) {
    var cell = document.createElement("div");
    cell.className = "day head";
    cell.textContent = d;
    grid.appendChild(cell);
  });
  var start = new Date(first);
  start.setDate(1 - ((first.getDay() + 6) % 7));
  for (var i = 0; i < 42; i++) {
    var day = new Date(start);
    day.setDate(start.getDate() + i);
    var cell = document.createElement("div");
    cell.className = "day";
    if (day.getMonth() !== now.getMonth()) cell.className += " other";
    if (day.toDateString() === now.toDateString()) cell.className += " today";
    cell.textContent = day.getDate();
    var title = day.getMonth() === now.getMonth() ? events[day.getDate()] : null;
    if (title) {
      var ev = document.createElement("div");
      ev.className = "event";
      ev.textContent = title;
      cell.appendChild(ev);
    }
    grid.appendChild(cell);
  }

  var status = document.getElementById("status");
  document.getElementById("notify").addEventListener("click", function () {
    Notification.requestPermission().then(function (permission) {
      if (permission !== "granted") {
        status.textContent = "Notifications are not allowed.";
        return;
      }
      new Notification("Team sync", { body: "Starts in 5 minutes, in the small meeting room." });
      status.textContent = "Reminder sent to the desktop.";
    });
  });

  var desktop = window.__VELORAN_DESKTOP__;
  var about = document.getElementById("about");
  if (!desktop) {
    about.textContent = "Not running in the desktop application.";
    return;
  }
  Promise.all([desktop.app.getName(), desktop.app.getVersion(), desktop.app.getIdentifier()]).then(
    function (v) {
      about.textContent = v[0] + " " + v[1] + " (" + v[2] + ")";
    },
    function (e) {
      about.textContent = "The desktop did not answer: " + e;
    }
  );
})();

// The demo calendar: this month and a few events (desktop.js adds what the desktop offers).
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
})();

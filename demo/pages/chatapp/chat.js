// The demo chat: one channel with a few messages, and a composer that adds yours (desktop.js adds
// what the desktop offers).
(function () {
  var list = document.getElementById("messages");
  function add(who, text, minutesAgo) {
    var at = new Date(Date.now() - minutesAgo * 60000);
    var li = document.createElement("li");
    var name = document.createElement("b");
    name.textContent = who;
    var time = document.createElement("time");
    time.textContent = at.toLocaleTimeString("en", { hour: "2-digit", minute: "2-digit" });
    li.append(name, document.createTextNode(text), time);
    list.appendChild(li);
  }
  add("Ada", "Morning! The build for 0.1.0 is green.", 42);
  add("Grace", "Nice. I'll write the release notes.", 35);
  add("Linus", "Review at 11 in the small meeting room?", 12);

  var text = document.getElementById("text");
  document.getElementById("compose").addEventListener("submit", function (e) {
    e.preventDefault();
    if (!text.value.trim()) return;
    add("You", text.value.trim(), 0);
    text.value = "";
  });
})();

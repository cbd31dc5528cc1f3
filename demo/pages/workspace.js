// The demo workspace's home: the apps it holds and what happened lately (desktop.js adds what the
// desktop offers).
(function () {
  var list = document.getElementById("activity");
  [
    "Ada posted in #team: the build for 0.1.0 is green.",
    "Grace added \u201cRelease notes\u201d to the team's documents.",
    "Linus invited you to the review at 11.",
  ].forEach(function (text) {
    var li = document.createElement("li");
    li.textContent = text;
    list.appendChild(li);
  });
})();

// Going back into a page the engine kept in its back/forward cache. The start page replaces
// itself with a copy the server lets the engine keep (?cacheable), or, when the test's phase
// starts with "untold", with one whose channel has no token (?untold, in test builds), the words
// of the phase as its query. That copy lays out a mail link and is taller than the window (unless
// its query says "short"), and reports every time it is shown (pageshow, with `persisted`), every
// click, wheel turn, scroll and size change. On the phase "go" it stops asking for the phase (a
// request still open would keep it out of the cache), lets its reports arrive and follows a link
// to the second page, which goes back at once.
(function () {
  var path = location.pathname;
  if (path === "/calendarapp/" && location.search === "") {
    watchPhase(function (text) {
      var words = text.split(" ");
      location.replace("/calendarapp/?" + (words[0] === "untold" ? words.join("&") : "cacheable"));
      return true;
    });
    return;
  }
  var short = location.search.split(/[?&]/).indexOf("short") >= 0;
  if (path !== "/calendarapp/") {
    window.addEventListener("load", function () {
      setTimeout(function () {
        history.back();
      }, 300);
    });
    return;
  }

  var last = Promise.resolve();
  function say(event, data) {
    last = report(event, data);
  }
  document.addEventListener("DOMContentLoaded", function () {
    document.body.style.margin = "0";
    var mail = document.createElement("a");
    mail.id = "mail";
    mail.href = "mailto:back@example.test";
    mail.textContent = "mail";
    mail.style.cssText = "display:block;width:300px;height:40px;background:#eee";
    document.body.insertBefore(mail, document.body.firstChild);
    if (!short) {
      var tall = document.createElement("div");
      tall.style.height = "5000px";
      document.body.appendChild(tall);
    }
  });
  window.addEventListener("pageshow", function (e) {
    var r = document.getElementById("mail").getBoundingClientRect();
    say("shown", { persisted: e.persisted, mail: { x: r.left + 20, y: r.top + 20 } });
  });
  window.addEventListener("click", function (e) {
    say("clicked", { href: e.target.href || null });
  });
  window.addEventListener(
    "wheel",
    function (e) {
      say("wheel", { ctrl: e.ctrlKey, scrollY: window.scrollY });
    },
    { passive: false }
  );
  window.addEventListener("scroll", function () {
    say("scrolled", { scrollY: window.scrollY });
  });
  window.addEventListener("resize", function () {
    say("size", { innerWidth: window.innerWidth });
  });
  watchPhase(function (text) {
    if (text !== "go") return false;
    last.then(function () {
      location.href = "/calendarapp/second.html";
    });
    return true;
  });
})();

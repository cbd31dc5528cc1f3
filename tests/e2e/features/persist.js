// Web data across a restart: the first run stores a cookie and a localStorage value, the second
// reads them back.
(function () {
  window.addEventListener("load", async function () {
    if (localStorage.getItem("kept") === null) {
      localStorage.setItem("kept", "local-value");
      document.cookie = "page_cookie=kept; max-age=31536000; path=/; secure";
      await fetch("/set-cookie");
      report("stored", { cookie: document.cookie });
    } else {
      report("restored", { local: localStorage.getItem("kept"), cookie: document.cookie });
    }
  });
})();

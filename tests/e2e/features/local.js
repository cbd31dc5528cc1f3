// The local origin answers the workspace page, then the window is sent to the local origin and
// its fallback page brings it back to the calendar address.
(function () {
  window.addEventListener("load", async function () {
    if (sessionStorage.getItem("went-local")) {
      report("returned", { referrer: document.referrer });
      return;
    }
    var results = [];
    for (const path of ["", "/", "/index.html", "/calendar?x=1", "/a/b/#f", "/index%2Ehtml"]) {
      try {
        const r = await fetch("veloran://localhost" + path);
        results.push({
          path: path,
          status: r.status,
          type: r.headers.get("Content-Type"),
          body: await r.text(),
        });
      } catch (e) {
        results.push({ path: path, error: String(e) });
      }
    }
    await report("local-fetch", results);
    sessionStorage.setItem("went-local", "1");
    location.href = "veloran://localhost/";
  });
})();

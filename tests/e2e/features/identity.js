// Asks the desktop who the application is: the answers come from the variant's description.
(function () {
  window.addEventListener("load", async function () {
    var core = window.__VELORAN_DESKTOP__.core;
    var calls = {
      name: ["plugin:app|name"],
      version: ["plugin:app|version"],
      identifier: ["plugin:app|identifier"],
      title: ["plugin:window|title"],
      appData: ["plugin:path|resolve_directory", { directory: "appData" }],
    };
    var answers = {};
    for (var k in calls) {
      try {
        answers[k] = { value: await core.invoke.apply(null, calls[k]) };
      } catch (e) {
        answers[k] = { error: String(e) };
      }
    }
    report("identity", answers);
  });
})();

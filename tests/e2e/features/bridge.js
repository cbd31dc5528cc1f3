// The command bridge from the workspace, from its frames and from a page of another origin.
(function () {
  var WORKSPACE = "https://localhost:48443";
  var OTHER = "http://127.0.0.1:48444";

  // The channel's transport must be out of every script's reach, by whatever name. What the
  // window holds is looked at twice: now, before the page has done anything, and once it has
  // loaded. Its own properties (names and symbols) are read by their descriptors, so that no
  // getter runs; the globals the shell added (what a fresh window of the same origin lacks, but
  // for the test page's own) are reported by name, and none of the window's properties, nor
  // anything one step inside them, may hold the transport's functions.
  var PAGE_OWN = ["__probe", "report", "outcome", "squareImage", "watchPhase", "phase"];
  // The transport's own functions (native, by these names), or an object holding one of them or
  // both of its send and receive.
  var TRANSPORT = ["pressed", "ctrlWheel", "shown"];
  function ownKeys(o) {
    return Object.getOwnPropertyNames(o).concat(Object.getOwnPropertySymbols(o));
  }
  function held(o, key) {
    var d = Object.getOwnPropertyDescriptor(o, key);
    return d && "value" in d ? d.value : undefined;
  }
  function transportLike(v) {
    if (typeof v === "function") {
      return TRANSPORT.indexOf(v.name) >= 0 && /\[native code\]/.test(String(v));
    }
    if (v === null || typeof v !== "object") return false;
    function has(k) {
      return typeof held(v, k) === "function";
    }
    return TRANSPORT.some(has) || (has("send") && has("receive"));
  }
  function transportFound() {
    var found = [];
    ownKeys(window).forEach(function (key) {
      var v = held(window, key);
      if (transportLike(v)) found.push(String(key));
      if (v === null || (typeof v !== "object" && typeof v !== "function") || v === window) return;
      ownKeys(v).forEach(function (inner) {
        if (transportLike(held(v, inner))) found.push(String(key) + "." + String(inner));
      });
    });
    return found;
  }
  var early = { keys: ownKeys(window), found: transportFound() };
  function shellGlobals(keys) {
    var blank = document.createElement("iframe");
    document.body.appendChild(blank);
    var fresh = ownKeys(blank.contentWindow);
    blank.remove();
    return keys
      .filter(function (k) {
        return fresh.indexOf(k) < 0 && PAGE_OWN.indexOf(k) < 0;
      })
      .map(String)
      .sort();
  }

  async function workspaceCalls() {
    var d = window.__VELORAN_DESKTOP__;
    var core = d.core;
    var results = {};
    var calls = {
      name: ["plugin:app|name"],
      version: ["plugin:app|version"],
      identifier: ["plugin:app|identifier"],
      shellVersion: ["plugin:app|shell_version"],
      multiple: ["plugin:app|supports_multiple_windows"],
      title: ["plugin:window|title"],
      innerSize: ["plugin:window|inner_size"],
      scale: ["plugin:window|scale_factor"],
      windows: ["plugin:window|get_all_windows"],
      webviews: ["plugin:webview|get_all_webviews"],
      otherWindow: ["plugin:window|title", { label: "Main" }],
      activity: ["plugin:window|activity_name"],
      join: ["plugin:path|join", { paths: ["a", "../b", "c"] }],
      appData: ["plugin:path|resolve_directory", { directory: "appData" }],
      notListed: ["plugin:window|set_title", { title: "x" }],
      notListed2: ["plugin:notification|listChannels"],
      unknownService: ["plugin:nosuch|op"],
      noPipe: ["plugin:nosuch"],
      appCommand: ["foo"],
      argsNotObject: ["plugin:app|name", 5],
      commandNotText: [42],
      missingArg: ["plugin:path|basename", {}],
    };
    for (var k in calls) results[k] = await outcome(core.invoke.apply(null, calls[k]));

    var queries = {};
    for (const op of [
      "activity_name", "available_monitors", "current_monitor", "cursor_position",
      "get_all_windows", "inner_position", "inner_size", "is_always_on_top", "is_closable",
      "is_decorated", "is_enabled", "is_focused", "is_fullscreen", "is_maximizable",
      "is_maximized", "is_minimizable", "is_minimized", "is_resizable", "is_visible",
      "monitor_from_point", "outer_position", "outer_size", "primary_monitor", "scale_factor",
      "scene_identifier", "theme", "title",
    ]) {
      queries[op] = await outcome(core.invoke("plugin:window|" + op, { x: 10, y: 10 }));
    }
    results.windowQueries = queries;
    results.webviewQueries = {
      position: await outcome(d.webview.position()),
      size: await outcome(d.webview.size()),
      devtools: await outcome(core.invoke("plugin:webview|internal_toggle_devtools")),
    };
    // Last: where the desktop honours it, the sizes above change.
    queries.internal_toggle_maximize = await outcome(
      core.invoke("plugin:window|internal_toggle_maximize", { x: 10, y: 10 }),
    );

    var big = "x".repeat(10 * 1024 * 1024);
    var back = await outcome(core.invoke("plugin:path|basename", { path: "/dir/" + big }));
    results.big = { length: back.value ? back.value.length : -1, error: back.error };

    var got = new Promise(function (resolve) {
      d.event.listen("calendar:ping", function (e) {
        resolve(e.payload);
      });
    });
    await new Promise(function (r) {
      setTimeout(r, 50);
    });
    await core.invoke("plugin:event|emit", { event: "calendar:ping", payload: { n: 7 } });
    results.event = await Promise.race([
      got,
      new Promise(function (r) {
        setTimeout(function () {
          r("no event");
        }, 3000);
      }),
    ]);
    results.badEvent = await outcome(core.invoke("plugin:event|emit", { event: "bad name!" }));

    // Nothing of the key is reachable from the page's globals.
    var leaked = [];
    Object.getOwnPropertyNames(window).forEach(function (n) {
      try {
        var v = window[n];
        if (typeof v === "string" && /^[0-9a-f]{64}$/.test(v)) leaked.push(n);
      } catch (e) {}
    });
    Object.getOwnPropertyNames(window.__VELORAN_INTERNALS__).forEach(function (n) {
      var v = window.__VELORAN_INTERNALS__[n];
      if (typeof v === "string" && v.length >= 32) leaked.push("internals." + n);
    });
    results.leaked = leaked;
    results.channelLeft = typeof window.__veloranChannel;
    results.transportLeft = typeof window.__veloranTransport;
    results.shellGlobals = { early: shellGlobals(early.keys), loaded: shellGlobals(ownKeys(window)) };
    results.transportFound = { early: early.found, loaded: transportFound() };
    return results;
  }

  function frames() {
    return new Promise(function (resolve) {
      var seen = [];
      window.addEventListener("message", function (e) {
        if (e.data && e.data.found) seen.push(e.data);
        if (seen.length === 2) resolve(seen);
      });
      var same = document.createElement("iframe");
      same.src = "/calendarapp/bridgeframe.html";
      document.body.appendChild(same);
      var opaque = document.createElement("iframe");
      opaque.setAttribute("sandbox", "allow-scripts");
      fetch("/calendarapp/bridgeframe.html")
        .then(function (r) {
          return r.text();
        })
        .then(function (html) {
          opaque.srcdoc = html;
          document.body.appendChild(opaque);
        });
    });
  }

  window.addEventListener("load", async function () {
    if (location.origin === WORKSPACE && !sessionStorage.getItem("visited")) {
      await report("bridge", await workspaceCalls());
      await report("frames", await frames());
      sessionStorage.setItem("visited", "1");
      location.href = OTHER + "/calendarapp/?other";
    } else if (location.origin === OTHER) {
      var d = window.__VELORAN_DESKTOP__;
      await report("other", {
        name: await outcome(d.core.invoke("plugin:app|name")),
        title: await outcome(d.core.invoke("plugin:window|title")),
        local: await outcome(d.core.invoke("foo")),
      });
      // Fire calls and leave at once: none may be judged as coming from the workspace.
      for (var i = 0; i < 20; i++) d.core.invoke("plugin:app|identifier").catch(function () {});
      location.href = WORKSPACE + "/calendarapp/?back";
    } else {
      report("back", { desktop: typeof window.__VELORAN_DESKTOP__ });
    }
  });
})();

// Links of every kind, laid out for the test to click with the real pointer; each click is
// reported with whether its default action ended up cancelled.
(function () {
  var WORKSPACE = "https://localhost:48443";
  var OTHER = "http://127.0.0.1:48444";
  var DOT =
    "data:image/svg+xml," +
    encodeURIComponent('<svg xmlns="http://www.w3.org/2000/svg" width="200" height="20">' +
      '<rect width="200" height="20" fill="#39c"/></svg>');

  function add(id, html) {
    var row = document.createElement("div");
    row.id = "row-" + id;
    row.style.cssText = "height:26px;margin:2px 0;font:16px sans-serif";
    row.innerHTML = html;
    document.body.appendChild(row);
    return row;
  }

  function link(id, href, target) {
    return (
      '<a id="' + id + '" style="display:inline-block;width:300px;height:24px;background:#eee" href="' +
      href + '"' + (target ? ' target="' + target + '"' : "") + ">" + id + "</a>"
    );
  }

  function layout() {
    document.body.style.margin = "0";
    document.querySelector("h1").remove();
    document.querySelectorAll("input").forEach(function (i) {
      i.remove();
    });
    add("blank", link("blank", "https://example.test/blank", "_blank"));
    add("meta", link("meta", "https://example.test/meta", "_blank"));
    add("alt", link("alt", "https://example.test/alt", "_blank"));
    add("ctrl", link("ctrl", "https://example.test/ctrl"));
    add("shift", link("shift", "https://example.test/shift"));
    add("middle", link("middle", "https://example.test/middle", "_blank"));
    add("file", link("file", "file:///etc/hostname", "_blank"));
    add("js", link("js", "javascript:void(0)", "_blank"));
    add("cancelled", link("cancelled", "https://example.test/cancelled", "_blank"));
    document.getElementById("cancelled").addEventListener("click", function (e) {
      e.preventDefault();
    });
    add(
      "span",
      '<a target="_blank" href="https://example.test/span"><span id="span" ' +
        'style="display:inline-block;width:300px;height:24px;background:#ddd">inner span</span></a>'
    );
    add("img", '<a target="_blank" href="https://example.test/img"><img id="img" src="' + DOT + '"></a>');
    var host = add("shadow", '<div id="shadow-host"></div>').firstChild;
    var root = host.attachShadow({ mode: "open" });
    root.innerHTML =
      '<a target="_blank" href="https://example.test/shadow"><span id="inshadow" ' +
      'style="display:inline-block;width:300px;height:24px;background:#ccc">in shadow</span></a>';
    add("mailto", link("mailto", "mailto:someone@example.test", "_blank"));
    add("tel", link("tel", "tel:+15550100", "_blank"));
    // Without a target: the web view cannot show these, and the page must stay.
    add("plainmailto", link("plainmailto", "mailto:plain@example.test?subject=Q%26A"));
    add("webcal", link("webcal", "webcal://example.test/cal.ics"));
    add("plain", link("plain", WORKSPACE + "/calendarapp/second.html?plain"));

    var rects = {};
    ["blank", "meta", "alt", "ctrl", "shift", "middle", "file", "js", "cancelled", "span", "img",
     "mailto", "tel", "plainmailto", "webcal", "plain"].forEach(function (id) {
      var r = document.getElementById(id).getBoundingClientRect();
      rects[id] = { x: r.x + 10, y: r.y + r.height / 2 };
    });
    var s = root.getElementById("inshadow").getBoundingClientRect();
    rects.shadow = { x: s.x + 10, y: s.y + s.height / 2 };
    return rects;
  }

  window.addEventListener(
    "click",
    function (e) {
      var target = e.composedPath()[0];
      var id = target && target.id ? target.id : String(target && target.nodeName);
      var info = { id: id, button: e.button, meta: e.metaKey, alt: e.altKey, ctrl: e.ctrlKey,
                   shift: e.shiftKey };
      setTimeout(function () {
        info.cancelled = e.defaultPrevented;
        info.href = location.href;
        report("clicked", info);
      }, 0);
    },
    true
  );
  window.addEventListener("auxclick", function (e) {
    report("auxclick", { button: e.button, cancelled: e.defaultPrevented });
  });

  window.addEventListener("load", async function () {
    if (location.origin === OTHER) {
      document.body.style.margin = "0";
      var row = document.createElement("div");
      row.innerHTML = link("otherblank", "https://example.test/from-other", "_blank");
      document.body.prepend(row);
      // Again whenever the page's height changes (the strip above a page of another site takes
      // room from it).
      var otherLayout = function () {
        var r = document.getElementById("otherblank").getBoundingClientRect();
        report("other-layout", { x: r.x + 10, y: r.y + r.height / 2, innerHeight: innerHeight });
      };
      otherLayout();
      window.addEventListener("resize", otherLayout);
      return;
    }
    if (location.search === "?plain") {
      location.href = OTHER + "/calendarapp/";
      return;
    }
    var rects = layout();
    // A script's own navigation to a mail address, with no click behind it, opens nothing.
    location.href = "mailto:nogesture@example.test";
    document.getElementById("meta").dispatchEvent(
      new MouseEvent("click", { bubbles: true, cancelable: true, composed: true, button: 0,
                                metaKey: true })
    );
    var o = window.__VELORAN_DESKTOP__.opener;
    function text(p) {
      return p.then(
        function () {
          return "opened";
        },
        function (e) {
          return String(e);
        }
      );
    }
    report("layout", {
      rects: rects,
      withProgram: await text(o.openUrl("https://example.test/p", "firefox")),
      ftp: await text(o.openUrl("ftp://example.test/f")),
      file: await text(o.openUrl("file:///etc/hostname")),
      reveal: await text(o.revealItemInDir("/no/such/file")),
    });
  });
})();

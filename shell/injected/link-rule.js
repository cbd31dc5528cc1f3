// The link opener's rule: a click on a link meant for a new tab (target "_blank", or Ctrl or
// Shift held) to a web, mail or phone address goes to the desktop's default handler instead of
// the window. Listens in the bubbling phase, so the page's own handlers run first.
(function () {
  "use strict";
  var internals = window.__VELORAN_INTERNALS__;
  if (!internals) return;
  var invoke = internals.invoke;
  var URLCtor = URL;
  var schemes = ["http:", "https:", "mailto:", "tel:"];

  function hrefOf(link) {
    var href = link.href;
    if (href && typeof href === "object" && "baseVal" in href) href = href.baseVal; // SVG links
    return typeof href === "string" ? href : "";
  }

  window.addEventListener("click", function (event) {
    if (event.defaultPrevented || event.button !== 0 || event.metaKey || event.altKey) return;

    var path = typeof event.composedPath === "function" ? event.composedPath() : [];
    var link = null;
    for (var i = 0; i < path.length; i++) {
      var node = path[i];
      if (node && typeof node.nodeName === "string" && node.nodeName.toUpperCase() === "A") {
        link = node;
        break;
      }
    }
    if (link === null) return;
    var href = hrefOf(link);
    if (href === "") return;

    if (!(link.target === "_blank" || event.ctrlKey || event.shiftKey)) return;

    var url;
    try {
      url = new URLCtor(href, document.baseURI);
    } catch (e) {
      return;
    }
    if (schemes.indexOf(url.protocol) === -1) return;

    event.preventDefault();
    invoke("plugin:opener|open_url", { url: url.href }).catch(function () {});
  });
})();

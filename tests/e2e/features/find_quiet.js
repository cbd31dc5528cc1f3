// Find in page, watched by the page: "needlework" four times, each on a line of its own in large
// black letters on white with room between, and a page that reports everything a script could
// learn of a search: every selectionchange with the selection's text, every mutation record of
// the document, and (on the phase "tell") the selection and the highlights registered with CSS.
// The words' lines are far apart, so the marks of each show as a band of rows of their own.
(function () {
  var ready = false;
  document.addEventListener("selectionchange", function () {
    var s = document.getSelection();
    report("selectionchange", { text: s ? s.toString() : null, type: s ? s.type : null });
  });
  new MutationObserver(function (records) {
    report("mutations", records.map(function (r) {
      return { type: r.type, target: r.target.nodeName, attribute: r.attributeName };
    }));
  }).observe(document, { subtree: true, childList: true, attributes: true, characterData: true });
  document.addEventListener("DOMContentLoaded", function () {
    var line = '<p style="font: 40px sans-serif; margin: 0 0 60px 20px; color: black">';
    document.body.style.background = "white";
    document.body.innerHTML = line + "needlework one</p>" + line + "two Needlework</p>" +
      line + "three NEEDLEWORK</p>" + line + "four needlework</p>";
  });
  watchPhase(function (text) {
    if (!ready) {
      ready = true;
      report("ready", {});
    }
    if (text === "tell") {
      var s = document.getSelection();
      report("told", {
        selection: s ? s.toString() : null,
        ranges: s ? s.rangeCount : null,
        highlights: window.CSS && CSS.highlights ? CSS.highlights.size : null,
      });
    }
    return false;
  });
})();

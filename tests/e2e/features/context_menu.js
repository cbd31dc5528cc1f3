// A link to right-click on the workspace's page and on a page of another origin, where the test's
// phase "away" takes the window; and a text field with misspelt words.
(function () {
  var other = location.protocol === "http:";
  var OTHER = "http://127.0.0.1:" + (Number(location.port) + 1);

  function rect(el) {
    var r = el.getBoundingClientRect();
    return { x: r.x + 20, y: r.y + r.height / 2 };
  }

  window.addEventListener("load", function () {
    document.body.style.margin = "0";
    document.body.innerHTML = "";
    var a = document.createElement("a");
    a.id = "link";
    a.href = other ? "https://example.test/from-other" : "https://example.test/from-menu";
    a.textContent = "a link";
    a.style.cssText = "display:block;width:300px;height:30px;background:#eee;font:16px sans-serif";
    document.body.appendChild(a);
    var field = document.createElement("textarea");
    field.id = "field";
    field.spellcheck = true;
    field.value = "helo";
    field.style.cssText = "display:block;margin-top:40px;width:300px;height:60px;font:20px sans-serif";
    document.body.appendChild(field);
    field.addEventListener("input", function () {
      report("field", { value: field.value });
    });
    // Again whenever the page's height changes (the strip above a page of another site takes
    // room from it).
    function layout() {
      report(other ? "other-layout" : "layout", {
        link: rect(a),
        field: rect(field),
        innerHeight: innerHeight,
      });
    }
    layout();
    window.addEventListener("resize", layout);
    if (!other) {
      watchPhase(function (text) {
        if (text === "away") location.href = OTHER + "/calendarapp/";
        return text === "away";
      });
    }
  });
})();

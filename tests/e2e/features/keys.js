// Reports every key the page gets (keydown), and what the text fields and the selection hold once
// the key is done (keyup), each numbered in the order the page got them. The page cancels every
// keydown until the test's phase says "pass"; with "body" the focus leaves the text field, with
// "busy" the page stops answering for 30 seconds.
(function () {
  var keep = true,
    onBody = false,
    busy = false,
    downs = 0,
    ups = 0;
  function where() {
    var el = document.activeElement;
    return el && el.id ? el.id : el ? el.tagName.toLowerCase() : null;
  }
  function fields() {
    var a = document.getElementById("a");
    return {
      a: a.value,
      b: document.getElementById("b").value,
      selected: [a.selectionStart, a.selectionEnd],
      document: String(getSelection()),
    };
  }
  window.addEventListener("keydown", function (e) {
    if (e.key === "Control" || e.key === "Shift") return;
    report("keydown", {
      n: downs++,
      key: e.key,
      ctrl: e.ctrlKey,
      shift: e.shiftKey,
      at: where(),
      kept: keep,
    });
    if (keep) e.preventDefault();
  });
  window.addEventListener("keyup", function (e) {
    if (e.key !== "Control" && e.key !== "Shift") {
      report("keyup", { n: ups++, key: e.key, fields: fields() });
    }
  });
  function follow(text) {
    var words = text.split(" ");
    keep = words.indexOf("pass") < 0;
    if (words.indexOf("body") >= 0 && !onBody) {
      onBody = true;
      document.activeElement.blur();
    }
    if (words.indexOf("busy") >= 0 && !busy) {
      busy = true;
      report("busy", {});
      setTimeout(function () {
        var end = Date.now() + 30000;
        while (Date.now() < end) {
          // no event of the page runs meanwhile
        }
      }, 500);
    }
    report("phase", { text: text, keep: keep, at: where() });
  }
  watchPhase(follow);
  window.addEventListener("load", function () {
    var a = document.getElementById("a");
    a.focus();
    a.setSelectionRange(a.value.length, a.value.length);
    report("ready", { at: where(), fields: fields() });
  });
})();

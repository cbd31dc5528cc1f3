// Find in page, run by the web-process extension in a script world of the shell's own: the page's
// scripts see none of its objects, variables or listeners. It reads the document's text and
// measures where the matches show; it never selects, focuses or changes anything in the
// document, so neither a selectionchange listener nor a MutationObserver of the page learns what
// is looked for. The extension finds the matches in the text collect() gives (core/find_text.hpp)
// and names them back as code-unit ranges of that text.
//
// Called with moved(marks), which sends new marks to the application after the page scrolled or
// its viewport changed size; returns the finder:
// - collect() the text of the document's rendered text nodes, a "\n" between two blocks;
// - show(pairs, current, anchor) takes the matches [start, end, start, end, ...] of the last
//   collected text and which of them is the current one, brings that one into view and answers
//   its marks;
// - anchor, the start of the current match (0 before any), where the next step goes from;
// - clear() forgets the matches and stops following the page.
// A mark is five numbers: x, y, width, height in the viewport and 1 for the current match.
(function (moved) {
  "use strict";
  // Elements whose text is not shown as text of the page.
  var UNSHOWN = { SCRIPT: 1, STYLE: 1, NOSCRIPT: 1, TEMPLATE: 1, TEXTAREA: 1, SELECT: 1 };
  // Elements that flow within a line: text on either side of them is one run.
  var INLINE = {
    A: 1, ABBR: 1, B: 1, BDI: 1, BDO: 1, CITE: 1, CODE: 1, DATA: 1, DEL: 1, DFN: 1, EM: 1,
    FONT: 1, I: 1, INS: 1, KBD: 1, LABEL: 1, MARK: 1, Q: 1, S: 1, SAMP: 1, SMALL: 1, SPAN: 1,
    STRONG: 1, SUB: 1, SUP: 1, TIME: 1, U: 1, VAR: 1,
  };
  var nodes = [], starts = [], ranges = [], current = -1, following = false, queued = false;
  var finder = { anchor: 0 };

  function blockOf(element) {
    while (INLINE[element.tagName] && element.parentElement) element = element.parentElement;
    return element;
  }

  finder.collect = function () {
    var parts = [], length = 0, last = null, shown = new Map();
    nodes = [];
    starts = [];
    var root = document.body || document.documentElement;
    if (!root) return "";
    var walker = document.createTreeWalker(root, NodeFilter.SHOW_TEXT);
    for (var node = walker.nextNode(); node; node = walker.nextNode()) {
      var parent = node.parentElement;
      if (!node.data || !parent || UNSHOWN[parent.tagName]) continue;
      var visible = shown.get(parent);
      if (visible === undefined) {
        visible = parent.checkVisibility ? parent.checkVisibility({ visibilityProperty: true })
                                         : parent.getClientRects().length > 0;
        shown.set(parent, visible);
      }
      if (!visible) continue;
      var block = blockOf(parent);
      if (last !== null && block !== last) {
        parts.push("\n");
        length += 1;
      }
      last = block;
      nodes.push(node);
      starts.push(length);
      parts.push(node.data);
      length += node.data.length;
    }
    return parts.join("");
  };

  // The node and offset of code unit `at` of the collected text; a place between two blocks
  // goes to the start of the next one (`end` false) or the end of the last one (`end` true).
  function place(at, end) {
    var low = 0, high = starts.length - 1;
    while (low < high) {
      var middle = (low + high + 1) >> 1;
      if (starts[middle] <= at) low = middle; else high = middle - 1;
    }
    var offset = at - starts[low], length = nodes[low].data.length;
    if (offset > length || (offset === length && !end)) {
      if (!end && low + 1 < nodes.length) return [nodes[low + 1], 0];
      return [nodes[low], length];
    }
    return [nodes[low], offset];
  }

  function rangeOf(start, end) {
    var from = place(start, false), to = place(end, true), range = new Range();
    try {
      range.setStart(from[0], Math.min(from[1], from[0].data.length));
      range.setEnd(to[0], Math.min(to[1], to[0].data.length));
    } catch (e) {
      return null;  // the text changed since it was collected
    }
    return range;
  }

  // The part of the viewport an element's content shows in: its ancestors that clip what
  // overflows them cut it down.
  function clipOf(element, clips) {
    if (!element || element === document.documentElement || element === document.body) {
      return [0, 0, window.innerWidth, window.innerHeight];
    }
    var known = clips.get(element);
    if (known) return known;
    var clip = clipOf(element.parentElement, clips), style = getComputedStyle(element);
    if (style.overflowX !== "visible" || style.overflowY !== "visible") {
      var box = element.getBoundingClientRect();
      clip = [Math.max(clip[0], box.left), Math.max(clip[1], box.top),
              Math.min(clip[2], box.right), Math.min(clip[3], box.bottom)];
    }
    clips.set(element, clip);
    return clip;
  }

  function marks() {
    var out = [], clips = new Map();
    for (var i = 0; i < ranges.length; ++i) {
      var range = ranges[i];
      if (!range || !range.startContainer.isConnected) continue;
      var clip = clipOf(range.startContainer.parentElement, clips);
      var rects = range.getClientRects();
      for (var k = 0; k < rects.length; ++k) {
        var r = rects[k];
        var left = Math.max(r.left, clip[0]), top = Math.max(r.top, clip[1]);
        var right = Math.min(r.right, clip[2]), bottom = Math.min(r.bottom, clip[3]);
        if (right <= left || bottom <= top) continue;
        out.push(left, top, right - left, bottom - top, i === current ? 1 : 0);
      }
    }
    return new Float64Array(out);
  }

  // Scrolls the current match to the middle of each scrolling box it is out of view in.
  function reveal(range) {
    var r = range.getBoundingClientRect();
    for (var e = range.startContainer.parentElement; e && e !== document.body &&
         e !== document.documentElement; e = e.parentElement) {
      if (e.scrollHeight <= e.clientHeight && e.scrollWidth <= e.clientWidth) continue;
      var box = e.getBoundingClientRect();
      if (r.top < box.top || r.bottom > box.bottom) {
        e.scrollTop += (r.top + r.bottom) / 2 - (box.top + box.bottom) / 2;
      }
      if (r.left < box.left || r.right > box.right) {
        e.scrollLeft += (r.left + r.right) / 2 - (box.left + box.right) / 2;
      }
      r = range.getBoundingClientRect();
    }
    var dy = 0, dx = 0;
    if (r.top < 0 || r.bottom > window.innerHeight) dy = (r.top + r.bottom - window.innerHeight) / 2;
    if (r.left < 0 || r.right > window.innerWidth) dx = (r.left + r.right - window.innerWidth) / 2;
    if (dx || dy) window.scrollBy(dx, dy);
  }

  function follow() {
    if (queued) return;
    queued = true;
    requestAnimationFrame(function () {
      queued = false;
      if (following) moved(marks());
    });
  }

  finder.show = function (pairs, index, anchor) {
    ranges = [];
    for (var i = 0; i + 1 < pairs.length; i += 2) ranges.push(rangeOf(pairs[i], pairs[i + 1]));
    current = index;
    finder.anchor = anchor;
    if (ranges[current]) reveal(ranges[current]);
    if (!following) {
      following = true;
      window.addEventListener("scroll", follow, { capture: true, passive: true });
      window.addEventListener("resize", follow, { passive: true });
    }
    return marks();
  };

  finder.clear = function () {
    nodes = [];
    starts = [];
    ranges = [];
    current = -1;
    if (following) {
      following = false;
      window.removeEventListener("scroll", follow, { capture: true });
      window.removeEventListener("resize", follow);
    }
  };

  return finder;
});

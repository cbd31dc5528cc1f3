// Run by the web-process extension in every fresh document of every frame, before any script of
// the document, with the document's native mark(inside): the document's print() says, just
// before the engine asks for the print dialog, that this document calls it (mark(true)), and
// once the call is over that it is (mark(false)). The application opens the dialog only for a
// request made inside a call it was told of, so whatever gets past this print() (a print the
// engine makes by itself later, one reached some other way) opens nothing.
(function (mark) {
  var owner = window;
  while (owner !== null && !Object.prototype.hasOwnProperty.call(owner, "print")) {
    owner = Object.getPrototypeOf(owner);
  }
  if (owner === null) return;
  var descriptor = Object.getOwnPropertyDescriptor(owner, "print");
  if (typeof descriptor.value !== "function") return;
  // Bound now, so that nothing the page later puts on Function.prototype is in the way.
  var enginePrint = Function.prototype.call.bind(descriptor.value);
  var self = window;
  descriptor.value = {
    print() {
      mark(true);
      try {
        enginePrint(self);
      } finally {
        mark(false);
      }
    },
  }.print;
  Object.defineProperty(owner, "print", descriptor);
});

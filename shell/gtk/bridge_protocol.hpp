#pragma once
// What the application and its web-process extension say to each other, as WebKit user
// messages. Both sides include this header; it depends on nothing but the language.
//
// Every top-level document gets a document token from the extension when its window object is
// made: 128 random bits as hex, kept by the shell's channel script (shell/injected/channel.js)
// where the page's scripts never see it. The application learns it with the document's calls
// and names it when it sends something back; the extension hands what it is sent only to the
// page's current document, whose channel script takes it only when it holds that token. Anything
// else (a token of a document that is gone, one of another web process, one the page made up)
// is dropped. The messages of a press and of a Ctrl+wheel answer name no token: the extension
// sends them only for the page's current document, and the application takes them as the
// window's.
//
// Each format is a GVariant type; where a side reads the parameters with g_variant_get, the
// `...Read` form is the same type with its strings borrowed from the message ("&s"), and where
// one is made of a value already built, the `...Make` form takes that value ("@").
namespace veloran::shell::gtk::protocol {

// Whether `read` is `type` with some of its strings borrowed: the same text once the '&' marks
// are taken out.
constexpr bool borrows(const char* read, const char* type) {
  for (;; ++read, ++type) {
    if (*read == '&') ++read;
    if (*read != *type) return false;
    if (*read == '\0') return true;
  }
}

// Extension -> application, with a reply: a call of the page's bridge core.
// Parameters "(sss)": the document's token, the address it was committed with, the call text.
inline constexpr const char* kCall = "veloran-call";
inline constexpr const char* kCallFormat = "(sss)";
inline constexpr const char* kCallRead = "(&s&s&s)";
static_assert(borrows(kCallRead, kCallFormat));

// Application -> extension, the answer to a call: "s", the answer text.
inline constexpr const char* kReply = "veloran-reply";
inline constexpr const char* kReplyFormat = "s";

// Extension -> application, no reply: the user pressed a key or a pointer button in the
// page's current top-level document itself (not in one of its frames). No parameters.
inline constexpr const char* kGesture = "veloran-gesture";

// Extension -> application, no reply: the page's current top-level document had a Ctrl+wheel
// turn, and its page either cancelled it or left it to the application to zoom. "(b)": left
// alone.
inline constexpr const char* kCtrlWheel = "veloran-ctrl-wheel";
inline constexpr const char* kCtrlWheelFormat = "(b)";

// Extension -> application, no reply: a document of the page, the top-level one or a frame's,
// is in its print() (sent just before the engine asks for the print dialog) or out of it again.
// "(bbs)": in it, the document is the top-level one (the main frame's), the document's origin
// as the engine serialises it.
inline constexpr const char* kPrintCall = "veloran-print-call";
inline constexpr const char* kPrintCallFormat = "(bbs)";
inline constexpr const char* kPrintCallRead = "(bb&s)";
static_assert(borrows(kPrintCallRead, kPrintCallFormat));

// Extension -> application, as the user data of a context menu: the document of the node under
// the pointer. "(bs)": it is the top-level document, its origin.
inline constexpr const char* kMenuDocumentFormat = "(bs)";
inline constexpr const char* kMenuDocumentRead = "(b&s)";
static_assert(borrows(kMenuDocumentRead, kMenuDocumentFormat));

// Application -> extension, no reply: an event for one of the document's listeners.
// "(sxs)": the token of the document it is for, the page-side handler id, the event as JSON
// text.
inline constexpr const char* kEvent = "veloran-event";
inline constexpr const char* kEventFormat = "(sxs)";
inline constexpr const char* kEventRead = "(&sx&s)";
static_assert(borrows(kEventRead, kEventFormat));

// Application -> extension, with a reply: a step of find in page in the page's current top-level
// document. "(su)": the text looked for, the step (FindWire below). The reply, kFind again:
// "(uuad)", the number of matches, the current one from 1 (0 for none) and its marks, five
// numbers each (shell/window/find_in_page.hpp, find_marks). A Clear step answers no match and no
// mark.
inline constexpr const char* kFind = "veloran-find";
inline constexpr const char* kFindFormat = "(su)";
inline constexpr const char* kFindRead = "(&su)";
static_assert(borrows(kFindRead, kFindFormat));
inline constexpr const char* kFindAnswerFormat = "(uuad)";
inline constexpr const char* kFindAnswerMake = "(uu@ad)";  // for g_variant_new, the marks made
enum class FindWire : unsigned { Clear = 0, Search = 1, Refine = 2, Next = 3, Previous = 4 };

// Extension -> application, no reply: the marks of the current search moved (the page scrolled,
// or its viewport changed size). "(ad)", the marks as in kFind's reply.
inline constexpr const char* kFindMarks = "veloran-find-marks";
inline constexpr const char* kFindMarksFormat = "(ad)";
inline constexpr const char* kFindMarksMake = "(@ad)";

}  // namespace veloran::shell::gtk::protocol

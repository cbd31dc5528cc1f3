// Runs inside the engine's web process. Gives the top-level document of every page the transport
// of one native channel, and nothing to sub-frames. The channel's rules (the token kept from the
// page's scripts and checked on what the application sends, the press listeners, the notice of a
// restored document) are the shell's first page script's, shell/injected/channel.js, which this
// runs in each top-level document with the document's transport; this carries its messages.
//
// Each transport belongs to the one document it was made for: it is created when that document's
// window object is cleared, before any script of the document runs, and it keeps the address the
// document was committed with and a token of its own. Every call through it carries both, so the
// application judges a call by the document whose script made it. The frame's current address is
// never read at call time: it follows a pending navigation (the provisional or last requested
// address), and a page that starts a navigation, stops it, or gets an empty answer (HTTP 204)
// would otherwise be judged as the document it asked for. A dying document (pagehide, unload, a
// late timer or reply callback) still calls through its own channel and so still speaks for
// itself. The origin of a document never changes without a new document, and with it a new
// channel.
//
// What the application sends back for a document (its events) names the token, and is handed to
// the page's current document alone, which drops it unless it holds that token: never to the
// document that replaced it, nor to one kept for going back.
//
// A document the engine shows again from its back/forward cache gets no new window object, so
// nothing above sees it come back: the page's current document would stay the one it replaced,
// and the restored document's presses and Ctrl+wheel answers would be dropped as a stale
// document's. The engine fires `pageshow` with `persisted` in it when it is restored, and the
// channel script's listener, the first on the window, hands that to the transport, which makes
// its document the current one again once it has seen for itself that the calling document is
// the one the main frame shows (so the notice cannot speak for any other). The document's
// receiver was let go when it was replaced and is not taken back: its events stay dropped.
//
// The extension runs the channel script itself, right after it made the document's transport,
// and hands the transport to it as the argument of its function: no script of the page can
// reach the transport by any name, whether or not the engine's user scripts run in the
// document. The channel script comes with the module, built in from the same file the runtime
// lists first of its page scripts; the application's side checks that it got that script and
// leaves it out of the scripts it gives the engine.
//
// The process paces its heap by whether any of its pages can be seen (shell/gtk/heap_sight.hpp):
// each top-level document reports the page's visibility, from the extension's own script world
// (shell/injected/sight.js), when it is made and at every change.
//
// Find in page runs here too, in a script world of its own (shell/injected/find.js): the page's
// scripts cannot see it, and it reads the document without selecting or changing anything.
//
// Two things the application asks of documents that have no channel, frames included, are
// told by which document they come from, since the engine's own requests do not say: a
// document's print() (shell/injected/print-hook.js, in every document of every frame) says when
// it calls the engine's print and when that call is over, and every context menu carries the
// document of the node under the pointer. The document of a context menu is read in a script
// world of the extension's own, where the page's scripts have changed nothing.
#include <jsc/jsc.h>
#include <webkit/webkit-web-process-extension.h>

#include <sys/random.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/find_text.hpp"
#include "shell/gtk/bridge_protocol.hpp"
#include "shell/gtk/gobject.hpp"
#include "shell/gtk/heap_sight.hpp"
#include "veloran/bridge_extension_texts.hpp"
#include "veloran/build_config.hpp"

namespace {

namespace protocol = veloran::shell::gtk::protocol;
using veloran::shell::gtk::adopt;
using veloran::shell::gtk::GCharPtr;
using veloran::shell::gtk::GErrorOut;
using veloran::shell::gtk::GObjectPtr;
using veloran::shell::gtk::retain;

// A page's current top-level document as far as the application may reach it: which transport
// is its (by number, one for each document of the page) and the function of its channel script
// that takes events. Kept on the page; replaced with each new document, which also lets go of the
// old document's receiver.
struct Current {
  std::uint64_t document_number = 0;
  GObjectPtr<WebKitFrame> frame;  // the page's main frame
  GObjectPtr<JSCValue> receiver;
  std::uint64_t made = 0;  // documents the page had
};

constexpr const char* kCurrentKey = "veloran-current-document";
// The extension's own script world (find in page, the document behind a context menu), kept on
// the extension.
constexpr const char* kOwnWorldKey = "veloran-own-world";
// The process's heap pace (shell/gtk/heap_sight.hpp), kept on the extension.
constexpr const char* kHeapSightKey = "veloran-heap-sight";

Current& current_of(WebKitWebPage* page) {
  auto* current = static_cast<Current*>(g_object_get_data(G_OBJECT(page), kCurrentKey));
  if (current == nullptr) {
    current = std::make_unique<Current>().release();
    g_object_set_data_full(G_OBJECT(page), kCurrentKey, current, [](gpointer data) {
      std::default_delete<Current>{}(static_cast<Current*>(data));
    });
  }
  return *current;
}

// 128 bits from the system's random source, as hex; empty when there is none, and a document
// without a token gets nothing back.
std::string new_token() {
  unsigned char bytes[16];
  if (getrandom(bytes, sizeof bytes, 0) != static_cast<ssize_t>(sizeof bytes)) return {};
  std::string out;
  char hex[3];
  for (unsigned char b : bytes) {
    std::snprintf(hex, sizeof hex, "%02x", b);
    out += hex;
  }
  return out;
}

// What the native functions of one document hold. The page is held weakly: the page keeps the
// current document's receiver, whose scripts reach these functions.
struct Channel {
  GWeakRef page;
  std::uint64_t document_number;
  std::string token;
  std::string address;  // the committed address of the document

  Channel(WebKitWebPage* p, std::uint64_t n, std::string t, std::string a)
      : document_number(n), token(std::move(t)), address(std::move(a)) {
    g_weak_ref_init(&page, p);
  }
  ~Channel() { g_weak_ref_clear(&page); }
  Channel(const Channel&) = delete;
  Channel& operator=(const Channel&) = delete;

  GObjectPtr<WebKitWebPage> live_page() {
    return adopt(static_cast<WebKitWebPage*>(g_weak_ref_get(&page)));
  }
  // The page, while this document is still its current one.
  GObjectPtr<WebKitWebPage> page_if_current() {
    GObjectPtr<WebKitWebPage> p = live_page();
    if (p == nullptr || current_of(p.get()).document_number != document_number) return nullptr;
    return p;
  }
};

void free_channel(gpointer data) { std::default_delete<Channel>{}(static_cast<Channel*>(data)); }

struct PendingCall {
  GObjectPtr<JSCValue> on_reply;  // called with the reply text; never called when no reply comes
};

void reply_arrived(GObject* source, GAsyncResult* result, gpointer data) {
  const std::unique_ptr<PendingCall> pending(static_cast<PendingCall*>(data));
  // A call the application dropped gets no answer at all.
  GErrorOut dropped;
  const auto reply = adopt(
      webkit_web_page_send_message_to_view_finish(WEBKIT_WEB_PAGE(source), result, dropped.out()));
  if (reply == nullptr) return;
  GVariant* params = webkit_user_message_get_parameters(reply.get());
  if (params == nullptr || !g_variant_is_of_type(params, G_VARIANT_TYPE(protocol::kReplyFormat)))
    return;
  const auto r = adopt(jsc_value_function_call(pending->on_reply.get(), G_TYPE_STRING,
                                               g_variant_get_string(params, nullptr), G_TYPE_NONE));
}

// send(text, onReply): sends `text` with the document's token and address to the application.
void channel_call(GPtrArray* args, gpointer data) {
  auto* channel = static_cast<Channel*>(data);
  if (args->len < 2) return;
  auto* text = static_cast<JSCValue*>(g_ptr_array_index(args, 0));
  auto* on_reply = static_cast<JSCValue*>(g_ptr_array_index(args, 1));
  if (!jsc_value_is_string(text) || !jsc_value_is_function(on_reply)) return;
  const GObjectPtr<WebKitWebPage> page = channel->live_page();
  if (page == nullptr) return;

  const GCharPtr payload(jsc_value_to_string(text));
  GVariant* params = g_variant_new(protocol::kCallFormat, channel->token.c_str(),
                                   channel->address.c_str(), payload.get());
  auto pending = std::make_unique<PendingCall>(PendingCall{retain(on_reply)});
  webkit_web_page_send_message_to_view(page.get(), webkit_user_message_new(protocol::kCall, params),
                                       nullptr, reply_arrived, pending.release());
}

// receive(fn): the channel script's function for this document's events, fn(token, handlerId,
// text); the first one stays.
void channel_receive(GPtrArray* args, gpointer data) {
  auto* channel = static_cast<Channel*>(data);
  if (args->len < 1) return;
  auto* fn = static_cast<JSCValue*>(g_ptr_array_index(args, 0));
  if (!jsc_value_is_function(fn)) return;
  const GObjectPtr<WebKitWebPage> page = channel->page_if_current();
  if (page == nullptr) return;
  Current& current = current_of(page.get());
  if (current.receiver == nullptr) current.receiver = retain(fn);
}

// pressed(): the user pressed something in this document.
void channel_pressed(GPtrArray*, gpointer data) {
  auto* channel = static_cast<Channel*>(data);
  const GObjectPtr<WebKitWebPage> page = channel->page_if_current();
  if (page == nullptr) return;
  webkit_web_page_send_message_to_view(
      page.get(), webkit_user_message_new(protocol::kGesture, nullptr), nullptr, nullptr, nullptr);
}

// ctrlWheel(leftAlone): the page had a Ctrl+wheel turn and cancelled it or not. Returns whether
// the answer went to the application: one that did not (the document is not the page's current
// one, or its page is gone) must not cost the turn, since nothing will zoom for it.
gboolean channel_ctrl_wheel(GPtrArray* args, gpointer data) {
  auto* channel = static_cast<Channel*>(data);
  if (args->len < 1) return FALSE;
  const gboolean left_alone =
      jsc_value_to_boolean(static_cast<JSCValue*>(g_ptr_array_index(args, 0)));
  const GObjectPtr<WebKitWebPage> page = channel->page_if_current();
  if (page == nullptr) return FALSE;
  webkit_web_page_send_message_to_view(
      page.get(),
      webkit_user_message_new(protocol::kCtrlWheel,
                              g_variant_new(protocol::kCtrlWheelFormat, left_alone)),
      nullptr, nullptr, nullptr);
  return TRUE;
}

// shown(): the engine showed this document again from its back/forward cache. It becomes the
// page's current document when it is the one the main frame shows; its receiver was let go.
void channel_shown(GPtrArray*, gpointer data) {
  auto* channel = static_cast<Channel*>(data);
  const GObjectPtr<WebKitWebPage> page = channel->live_page();
  if (page == nullptr) return;
  Current& current = current_of(page.get());
  if (current.frame == nullptr || current.document_number == channel->document_number) return;
  const auto shown = adopt(webkit_frame_get_js_context(current.frame.get()));
  if (shown == nullptr || shown.get() != jsc_context_get_current()) return;
  current.document_number = channel->document_number;
  current.receiver = nullptr;
}

// An event for the document holding `token`: handed to the receiver of the page's current
// document while it is the one its main frame shows, else dropped. The receiver drops it too
// unless the token is its document's.
void deliver_event(WebKitWebPage* page, GVariant* params) {
  if (params == nullptr || !g_variant_is_of_type(params, G_VARIANT_TYPE(protocol::kEventFormat)))
    return;
  const char* token = nullptr;
  gint64 handler = 0;
  const char* text = nullptr;
  g_variant_get(params, protocol::kEventRead, &token, &handler, &text);
  Current& current = current_of(page);
  if (current.receiver == nullptr) return;
  const auto shown = adopt(webkit_frame_get_js_context(current.frame.get()));
  if (shown.get() != jsc_value_get_context(current.receiver.get())) return;
  const auto r = adopt(jsc_value_function_call(current.receiver.get(), G_TYPE_STRING, token,
                                               G_TYPE_DOUBLE, static_cast<double>(handler),
                                               G_TYPE_STRING, text, G_TYPE_NONE));
}

// --- Find in page -----------------------------------------------------------------------------

// The finder's name in the global object of the find world's context (which the page's scripts
// cannot reach).
constexpr const char* kFinderName = "veloranFinder";
// The most matches found in one document, and of those, the most measured for marks: the ones
// around the current match, which are the ones in view.
constexpr std::size_t kMostFound = 100000;
constexpr std::size_t kMostMeasured = 1000;

// What the finder's moved() holds: the page, weakly (the page's documents hold the function).
struct FindSender {
  GWeakRef page;
  explicit FindSender(WebKitWebPage* p) { g_weak_ref_init(&page, p); }
  ~FindSender() { g_weak_ref_clear(&page); }
  FindSender(const FindSender&) = delete;
  FindSender& operator=(const FindSender&) = delete;
};

// The marks of a Float64Array as "ad"; none for anything else.
GVariant* marks_variant(JSCValue* marks) {
  const double* data = nullptr;
  gsize count = 0;
  if (marks != nullptr && jsc_value_is_typed_array(marks) &&
      jsc_value_typed_array_get_type(marks) == JSC_TYPED_ARRAY_FLOAT64) {
    data = static_cast<const double*>(jsc_value_typed_array_get_data(marks, &count));
  }
  if (data == nullptr) count = 0;
  return g_variant_new_fixed_array(G_VARIANT_TYPE_DOUBLE, data, count, sizeof(double));
}

// moved(marks): the page scrolled or its viewport changed; the application redraws the marks.
void find_moved(GPtrArray* args, gpointer data) {
  if (args->len < 1) return;
  auto* sender = static_cast<FindSender*>(data);
  const auto page = adopt(static_cast<WebKitWebPage*>(g_weak_ref_get(&sender->page)));
  if (page == nullptr) return;
  GVariant* marks = marks_variant(static_cast<JSCValue*>(g_ptr_array_index(args, 0)));
  webkit_web_page_send_message_to_view(
      page.get(),
      webkit_user_message_new(protocol::kFindMarks, g_variant_new(protocol::kFindMarksMake, marks)),
      nullptr, nullptr, nullptr);
}

// The finder of the page's current top-level document, made on first use in that document.
GObjectPtr<JSCValue> finder_of(WebKitWebPage* page, WebKitScriptWorld* world) {
  WebKitFrame* frame = current_of(page).frame.get();
  if (frame == nullptr) return nullptr;
  const auto context = adopt(webkit_frame_get_js_context_for_script_world(frame, world));
  if (context == nullptr) return nullptr;
  auto finder = adopt(jsc_context_get_value(context.get(), kFinderName));
  if (finder != nullptr && jsc_value_is_object(finder.get())) return finder;
  const std::string script(veloran::shell::injected::kFindScript);
  const auto make = adopt(
      jsc_context_evaluate(context.get(), script.c_str(), static_cast<gssize>(script.size())));
  if (make == nullptr || !jsc_value_is_function(make.get())) return nullptr;
  const auto moved = adopt(jsc_value_new_function_variadic(
      context.get(), "moved", G_CALLBACK(find_moved), std::make_unique<FindSender>(page).release(),
      [](gpointer p) { std::default_delete<FindSender>{}(static_cast<FindSender*>(p)); },
      G_TYPE_NONE));
  finder = adopt(jsc_value_function_call(make.get(), JSC_TYPE_VALUE, moved.get(), G_TYPE_NONE));
  if (finder == nullptr || !jsc_value_is_object(finder.get())) return nullptr;
  jsc_context_set_value(context.get(), kFinderName, finder.get());
  return finder;
}

// UTF-8 as the UTF-16 the document holds, one code unit for each it had: the engine writes a
// lone surrogate as U+FFFD, which is one unit again.
std::u16string utf16_of(std::string_view in) {
  std::u16string out;
  out.reserve(in.size());
  for (std::size_t i = 0; i < in.size();) {
    const gunichar c = g_utf8_get_char_validated(in.data() + i, static_cast<gssize>(in.size() - i));
    if (c == static_cast<gunichar>(-1) || c == static_cast<gunichar>(-2)) {
      out.push_back(in[i] == '\0' ? u'\0' : u'\uFFFD');
      ++i;
      continue;
    }
    if (c >= 0x10000) {
      out.push_back(static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF)));
    } else {
      out.push_back(static_cast<char16_t>(c));
    }
    i = static_cast<std::size_t>(g_utf8_next_char(in.data() + i) - in.data());
  }
  return out;
}

std::u16string string_of(JSCValue* value) {
  if (value == nullptr || !jsc_value_is_string(value)) return {};
  const veloran::shell::gtk::GBytesPtr bytes(jsc_value_to_string_as_bytes(value));
  gsize size = 0;
  const auto* data = static_cast<const char*>(g_bytes_get_data(bytes.get(), &size));
  return utf16_of(std::string_view(data != nullptr ? data : "", size));
}

veloran::find::Choice choice_of(protocol::FindWire step) {
  switch (step) {
    case protocol::FindWire::Refine:
      return veloran::find::Choice::FromAnchor;
    case protocol::FindWire::Next:
      return veloran::find::Choice::After;
    case protocol::FindWire::Previous:
      return veloran::find::Choice::Before;
    default:
      return veloran::find::Choice::First;
  }
}

struct FindAnswer {
  guint total = 0;
  guint current = 0;
  GObjectPtr<JSCValue> marks;
};

FindAnswer find_step(JSCValue* finder, std::string_view needle, protocol::FindWire step) {
  FindAnswer answer;
  if (step == protocol::FindWire::Clear || needle.empty()) {
    const auto r = adopt(jsc_value_object_invoke_method(finder, "clear", G_TYPE_NONE));
    return answer;
  }
  const auto text = adopt(jsc_value_object_invoke_method(finder, "collect", G_TYPE_NONE));
  const auto anchor_value = adopt(jsc_value_object_get_property(finder, "anchor"));
  const double anchor = anchor_value != nullptr ? jsc_value_to_double(anchor_value.get()) : 0;
  const std::vector<veloran::find::Match> matches =
      veloran::find::find_matches(string_of(text.get()), utf16_of(needle), kMostFound);
  const std::size_t current = veloran::find::choose_match(
      matches, choice_of(step), anchor > 0 ? static_cast<std::size_t>(anchor) : 0);
  if (current == veloran::find::kNoMatch) {
    const auto r = adopt(jsc_value_object_invoke_method(finder, "clear", G_TYPE_NONE));
    return answer;
  }
  // The matches measured: a window of them around the current one.
  const std::size_t first = std::min(current - std::min(current, kMostMeasured / 2),
                                     matches.size() - std::min(matches.size(), kMostMeasured));
  const std::size_t last = std::min(matches.size(), first + kMostMeasured);
  const auto pairs = adopt(jsc_value_new_typed_array(jsc_value_get_context(finder),
                                                     JSC_TYPED_ARRAY_UINT32, 2 * (last - first)));
  auto* out = static_cast<guint32*>(jsc_value_typed_array_get_data(pairs.get(), nullptr));
  for (std::size_t i = first; i < last; ++i) {
    *out++ = static_cast<guint32>(matches[i].start);
    *out++ = static_cast<guint32>(matches[i].end);
  }
  answer.marks = adopt(jsc_value_object_invoke_method(
      finder, "show", JSC_TYPE_VALUE, pairs.get(), G_TYPE_UINT, static_cast<guint>(current - first),
      G_TYPE_DOUBLE, static_cast<double>(matches[current].start), G_TYPE_NONE));
  answer.total = static_cast<guint>(matches.size());
  answer.current = static_cast<guint>(current + 1);
  return answer;
}

void find_in_page(WebKitWebPage* page, WebKitScriptWorld* world, WebKitUserMessage* message) {
  GVariant* params = webkit_user_message_get_parameters(message);
  FindAnswer answer;
  if (params != nullptr && g_variant_is_of_type(params, G_VARIANT_TYPE(protocol::kFindFormat))) {
    const char* needle = nullptr;
    guint step = 0;
    g_variant_get(params, protocol::kFindRead, &needle, &step);
    if (const auto finder = finder_of(page, world)) {
      const gint64 started = g_get_monotonic_time();
      answer = find_step(finder.get(), needle, static_cast<protocol::FindWire>(step));
      JSCContext* context = jsc_value_get_context(finder.get());
      if (jsc_context_get_exception(context) != nullptr) {
        jsc_context_clear_exception(context);
        answer = FindAnswer{};
      }
      if (veloran::build::kTestBuild && step != 0) {
        g_printerr("find: %u matches in %.1f ms\n", answer.total,
                   static_cast<double>(g_get_monotonic_time() - started) / 1000.0);
      }
    }
  }
  webkit_user_message_send_reply(
      message,
      webkit_user_message_new(protocol::kFind,
                              g_variant_new(protocol::kFindAnswerMake, answer.total, answer.current,
                                            marks_variant(answer.marks.get()))));
}

gboolean page_message(WebKitWebPage* page, WebKitUserMessage* message, gpointer world) {
  const char* name = webkit_user_message_get_name(message);
  if (g_strcmp0(name, protocol::kFind) == 0) {
    find_in_page(page, static_cast<WebKitScriptWorld*>(world), message);
    return TRUE;
  }
  if (g_strcmp0(name, protocol::kEvent) != 0) return FALSE;
  deliver_event(page, webkit_user_message_get_parameters(message));
  return TRUE;
}

GObjectPtr<JSCValue> native_function(JSCContext* context, const char* name, GCallback callback,
                                     std::unique_ptr<Channel> data, GType returns = G_TYPE_NONE) {
  return adopt(jsc_value_new_function_variadic(context, name, callback, data.release(),
                                               free_channel, returns));
}

// What one document's print() tells the application about it; the page is held weakly.
struct PrintCaller {
  GWeakRef page;
  bool main_frame;
  std::string origin;

  PrintCaller(WebKitWebPage* p, bool m, std::string o) : main_frame(m), origin(std::move(o)) {
    g_weak_ref_init(&page, p);
  }
  ~PrintCaller() { g_weak_ref_clear(&page); }
  PrintCaller(const PrintCaller&) = delete;
  PrintCaller& operator=(const PrintCaller&) = delete;
};

// mark(inside): the document is in its print(), just before the engine's, or out of it again.
// The message goes out at once, ahead of the engine's own request on the same connection.
void print_mark(GPtrArray* args, gpointer data) {
  auto* caller = static_cast<PrintCaller*>(data);
  if (args->len < 1) return;
  const gboolean inside = jsc_value_to_boolean(static_cast<JSCValue*>(g_ptr_array_index(args, 0)));
  const auto page = adopt(static_cast<WebKitWebPage*>(g_weak_ref_get(&caller->page)));
  if (page == nullptr) return;
  webkit_web_page_send_message_to_view(
      page.get(),
      webkit_user_message_new(protocol::kPrintCall,
                              g_variant_new(protocol::kPrintCallFormat, inside, caller->main_frame,
                                            caller->origin.c_str())),
      nullptr, nullptr, nullptr);
}

// The origin of the global object of `context`, by the built-in getter, as the engine
// serialises it ("null" for an opaque one); empty when it cannot be read.
std::string global_origin(JSCContext* context) {
  const auto origin = adopt(jsc_context_evaluate(context, R"((function () {
    for (var o = globalThis; o !== null; o = Object.getPrototypeOf(o)) {
      var d = Object.getOwnPropertyDescriptor(o, "origin");
      if (d && d.get) return String(d.get.call(globalThis));
    }
    return "";
  })())",
                                                 -1));
  if (jsc_context_get_exception(context) != nullptr) jsc_context_clear_exception(context);
  if (origin == nullptr || !jsc_value_is_string(origin.get())) return {};
  const GCharPtr text(jsc_value_to_string(origin.get()));
  return text != nullptr ? text.get() : "";
}

// Every document's print() says that it is the one calling. Run while the window object is
// fresh, before any script of the document.
void hook_print(JSCContext* context, WebKitWebPage* page, WebKitFrame* frame) {
  auto caller = std::make_unique<PrintCaller>(page, webkit_frame_is_main_frame(frame) != FALSE,
                                              global_origin(context));
  const auto mark = adopt(jsc_value_new_function_variadic(
      context, "mark", G_CALLBACK(print_mark), caller.release(),
      [](gpointer p) { std::default_delete<PrintCaller>{}(static_cast<PrintCaller*>(p)); },
      G_TYPE_NONE));
  const std::string hook(veloran::shell::injected::kPrintHook);
  const auto install =
      adopt(jsc_context_evaluate(context, hook.c_str(), static_cast<gssize>(hook.size())));
  const auto done =
      adopt(jsc_value_function_call(install.get(), JSC_TYPE_VALUE, mark.get(), G_TYPE_NONE));
  if (jsc_context_get_exception(context) != nullptr) jsc_context_clear_exception(context);
}

// The document of the node under the pointer goes with the menu to the application: whether it
// is the top-level one, and its origin. Read in the extension's own script world, whose
// built-ins no script of the page can reach.
gboolean context_menu(WebKitWebPage*, WebKitContextMenu* menu, WebKitWebHitTestResult* hit,
                      gpointer world) {
  const auto node =
      adopt(webkit_web_hit_test_result_get_js_node(hit, static_cast<WebKitScriptWorld*>(world)));
  if (node == nullptr) return FALSE;
  JSCContext* context = jsc_value_get_context(node.get());
  const auto read = adopt(jsc_context_evaluate(context, R"((function (node) {
    var d = node.nodeType === 9 ? node : node.ownerDocument;
    var w = d.defaultView;
    return w === w.top;
  }))",
                                               -1));
  const auto top =
      adopt(jsc_value_function_call(read.get(), JSC_TYPE_VALUE, node.get(), G_TYPE_NONE));
  if (jsc_context_get_exception(context) != nullptr) {
    jsc_context_clear_exception(context);
    return FALSE;
  }
  if (top == nullptr || !jsc_value_is_boolean(top.get())) return FALSE;
  const std::string origin = global_origin(context);
  webkit_context_menu_set_user_data(
      menu, g_variant_new(protocol::kMenuDocumentFormat, jsc_value_to_boolean(top.get()),
                          origin.c_str()));
  return FALSE;
}

// The address of the document that owns `context`, read through the document itself while its
// window object is fresh: no script of the page has run yet, so nothing can stand in for the
// built-in getter. When it cannot be read, the channel speaks for no address at all, and every
// call through it is refused.
std::string document_address(JSCContext* context) {
  const auto url = adopt(jsc_context_evaluate(
      context, "Object.getOwnPropertyDescriptor(Document.prototype, 'URL').get.call(document)",
      -1));
  if (jsc_context_get_exception(context) != nullptr) jsc_context_clear_exception(context);
  if (url == nullptr || !jsc_value_is_string(url.get())) return {};
  const GCharPtr text(jsc_value_to_string(url.get()));
  return text != nullptr ? text.get() : "";
}

// Test builds only: a document asked for with the query word "untold" gets no token, as every
// document does in a web process without a random source, so that the end-to-end tests reach
// what such a document's channel does.
bool untold(const std::string& address) {
  if (!veloran::build::kTestBuild) return false;
  const std::string unfragmented = address.substr(0, address.find('#'));
  const std::size_t query = unfragmented.find('?');
  if (query == std::string::npos) return false;
  return ("&" + unfragmented.substr(query + 1) + "&").find("&untold&") != std::string::npos;
}

// Runs the shell's channel script (shell/injected/channel.js, a function expression) in the
// document's own world with the document's transport as its argument, the one way it reaches
// the script: nothing of it is left on the window, where a script of the page could find it.
void run_channel_script(JSCContext* context, JSCValue* transport) {
  const std::string_view source(veloran::shell::injected::kChannelScript);
  const auto channel =
      adopt(jsc_context_evaluate(context, source.data(), static_cast<gssize>(source.size())));
  if (channel != nullptr && jsc_value_is_function(channel.get())) {
    const auto done =
        adopt(jsc_value_function_call(channel.get(), JSC_TYPE_VALUE, transport, G_TYPE_NONE));
  }
  if (jsc_context_get_exception(context) != nullptr) jsc_context_clear_exception(context);
}

// What one page's documents report of its sight, to the process's heap pace (which lives as long
// as the extension, and so as the process).
struct SightReport {
  veloran::shell::gtk::HeapSight* heap;
  std::uint64_t page;
};

void sight_report(GPtrArray* args, gpointer data) {
  const auto* report = static_cast<SightReport*>(data);
  if (args->len < 1) return;
  auto* seen = static_cast<JSCValue*>(g_ptr_array_index(args, 0));
  report->heap->sight(report->page, jsc_value_to_boolean(seen) != FALSE);
}

veloran::shell::gtk::HeapSight* heap_of(WebKitWebProcessExtension* extension) {
  return static_cast<veloran::shell::gtk::HeapSight*>(
      g_object_get_data(G_OBJECT(extension), kHeapSightKey));
}

// The page's top-level document reports the page's sight from the extension's own world, where no
// script of the page reaches the listener or the report.
void report_sight(WebKitWebProcessExtension* extension, WebKitWebPage* page, WebKitFrame* frame) {
  auto* heap = heap_of(extension);
  auto* world =
      static_cast<WebKitScriptWorld*>(g_object_get_data(G_OBJECT(extension), kOwnWorldKey));
  if (heap == nullptr || world == nullptr) return;
  const auto context = adopt(webkit_frame_get_js_context_for_script_world(frame, world));
  if (context == nullptr) return;
  const std::string_view source(veloran::shell::injected::kSightScript);
  const auto watch =
      adopt(jsc_context_evaluate(context.get(), source.data(), static_cast<gssize>(source.size())));
  const auto report = adopt(jsc_value_new_function_variadic(
      context.get(), "report", G_CALLBACK(sight_report),
      std::make_unique<SightReport>(SightReport{heap, webkit_web_page_get_id(page)}).release(),
      [](gpointer p) { std::default_delete<SightReport>{}(static_cast<SightReport*>(p)); },
      G_TYPE_NONE));
  if (watch != nullptr && jsc_value_is_function(watch.get())) {
    const auto done =
        adopt(jsc_value_function_call(watch.get(), JSC_TYPE_VALUE, report.get(), G_TYPE_NONE));
  }
  if (jsc_context_get_exception(context.get()) != nullptr)
    jsc_context_clear_exception(context.get());
}

void page_created(WebKitWebProcessExtension* extension, WebKitWebPage* page, gpointer) {
  gpointer world = g_object_get_data(G_OBJECT(extension), kOwnWorldKey);
  g_signal_connect(page, "user-message-received", G_CALLBACK(page_message), world);
  g_signal_connect(page, "context-menu", G_CALLBACK(context_menu), world);
  // A page that goes leaves the heap's pace to the others. Its number is taken now: a page
  // being finalized is asked nothing.
  if (auto* heap = heap_of(extension)) {
    g_object_weak_ref(
        G_OBJECT(page),
        +[](gpointer data, GObject*) {
          const std::unique_ptr<SightReport> report(static_cast<SightReport*>(data));
          report->heap->gone(report->page);
        },
        std::make_unique<SightReport>(SightReport{heap, webkit_web_page_get_id(page)}).release());
  }
}

void window_object_cleared(WebKitScriptWorld*, WebKitWebPage* page, WebKitFrame* frame,
                           gpointer extension) {
  const auto context = adopt(webkit_frame_get_js_context(frame));
  hook_print(context.get(), page, frame);
  if (!webkit_frame_is_main_frame(frame)) return;
  report_sight(static_cast<WebKitWebProcessExtension*>(extension), page, frame);
  const std::string address = document_address(context.get());
  const std::string token = untold(address) ? std::string() : new_token();
  Current& current = current_of(page);
  current = Current{current.made + 1, retain(frame), nullptr, current.made + 1};
  auto make = [&] {
    return std::make_unique<Channel>(page, current.document_number, token, address);
  };
  const GObjectPtr<JSCValue> send =
      native_function(context.get(), "send", G_CALLBACK(channel_call), make());
  const GObjectPtr<JSCValue> receive =
      native_function(context.get(), "receive", G_CALLBACK(channel_receive), make());
  const GObjectPtr<JSCValue> pressed =
      native_function(context.get(), "pressed", G_CALLBACK(channel_pressed), make());
  const GObjectPtr<JSCValue> ctrl_wheel = native_function(
      context.get(), "ctrlWheel", G_CALLBACK(channel_ctrl_wheel), make(), G_TYPE_BOOLEAN);
  const GObjectPtr<JSCValue> shown =
      native_function(context.get(), "shown", G_CALLBACK(channel_shown), make());
  const auto transport = adopt(jsc_value_new_object(context.get(), nullptr, nullptr));
  const GObjectPtr<JSCValue> token_value =
      adopt(jsc_value_new_string(context.get(), token.c_str()));
  for (const auto& [name, value] :
       {std::pair{"token", token_value.get()}, std::pair{"send", send.get()},
        std::pair{"receive", receive.get()}, std::pair{"pressed", pressed.get()},
        std::pair{"ctrlWheel", ctrl_wheel.get()}, std::pair{"shown", shown.get()}}) {
    // Neither writable nor configurable: the transport stays as it was made.
    jsc_value_object_define_property_data(transport.get(), name, JSC_VALUE_PROPERTY_ENUMERABLE,
                                          value);
  }
  run_channel_script(context.get(), transport.get());
}

}  // namespace

extern "C" G_MODULE_EXPORT void webkit_web_process_extension_initialize(
    WebKitWebProcessExtension* extension) {
  g_signal_connect(webkit_script_world_get_default(), "window-object-cleared",
                   G_CALLBACK(window_object_cleared), extension);
  g_object_set_data_full(G_OBJECT(extension), kHeapSightKey,
                         std::make_unique<veloran::shell::gtk::HeapSight>("web process").release(),
                         [](gpointer p) {
                           std::default_delete<veloran::shell::gtk::HeapSight>{}(
                               static_cast<veloran::shell::gtk::HeapSight*>(p));
                         });
  // The extension's own script world, kept as long as the extension: find in page reads the
  // document there, and so does the context menu's look at the node under the pointer.
  g_object_set_data_full(G_OBJECT(extension), kOwnWorldKey,
                         webkit_script_world_new_with_name("veloran-find"), g_object_unref);
  g_signal_connect(extension, "page-created", G_CALLBACK(page_created), nullptr);
}

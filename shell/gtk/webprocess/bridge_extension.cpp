// Runs inside the engine's web process. Gives the top-level document of every page one native
// channel, and nothing to sub-frames.
//
// Each channel belongs to the one document it was made for: it is created when that document's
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
// that document's own receiver only while it is the page's current document: never to the
// document that replaced it, nor to one kept for going back.
//
// The channel reaches the page's scripts through the installer in shell/injected/channel.js.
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

#include <cstdio>
#include <memory>
#include <string>

#include "shell/gtk/bridge_protocol.hpp"
#include "shell/gtk/gobject.hpp"
#include "veloran/bridge_extension_texts.hpp"

namespace {

namespace protocol = veloran::shell::gtk::protocol;
using veloran::shell::gtk::adopt;
using veloran::shell::gtk::GCharPtr;
using veloran::shell::gtk::GErrorOut;
using veloran::shell::gtk::GObjectPtr;
using veloran::shell::gtk::retain;

// A page's current top-level document as far as the application may reach it: its token and
// the function of its bridge core that takes events. Kept on the page; replaced with each new
// document, which also lets go of the old document's receiver.
struct Current {
  std::string token;
  GObjectPtr<WebKitFrame> frame;  // the page's main frame
  GObjectPtr<JSCValue> receiver;
};

constexpr const char* kCurrentKey = "veloran-current-document";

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
  std::string token;
  std::string document;

  Channel(WebKitWebPage* p, std::string t, std::string d)
      : token(std::move(t)), document(std::move(d)) {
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
    if (p == nullptr || token.empty() || current_of(p.get()).token != token) return nullptr;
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

// channel(text, onReply): sends `text` with the channel's document token and address to the
// application.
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
                                   channel->document.c_str(), payload.get());
  auto pending = std::make_unique<PendingCall>(PendingCall{retain(on_reply)});
  webkit_web_page_send_message_to_view(page.get(), webkit_user_message_new(protocol::kCall, params),
                                       nullptr, reply_arrived, pending.release());
}

// receive(fn): the bridge core's function for this document's events; the first one stays.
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

// gesture(): the user pressed something in this document.
void channel_gesture(GPtrArray*, gpointer data) {
  auto* channel = static_cast<Channel*>(data);
  const GObjectPtr<WebKitWebPage> page = channel->page_if_current();
  if (page == nullptr) return;
  webkit_web_page_send_message_to_view(
      page.get(),
      webkit_user_message_new(protocol::kGesture,
                              g_variant_new(protocol::kGestureFormat, channel->token.c_str())),
      nullptr, nullptr, nullptr);
}

// ctrlWheel(leftAlone): the page had a Ctrl+wheel turn and cancelled it or not.
void channel_ctrl_wheel(GPtrArray* args, gpointer data) {
  auto* channel = static_cast<Channel*>(data);
  if (args->len < 1) return;
  const gboolean left_alone =
      jsc_value_to_boolean(static_cast<JSCValue*>(g_ptr_array_index(args, 0)));
  const GObjectPtr<WebKitWebPage> page = channel->page_if_current();
  if (page == nullptr) return;
  webkit_web_page_send_message_to_view(
      page.get(),
      webkit_user_message_new(
          protocol::kCtrlWheel,
          g_variant_new(protocol::kCtrlWheelFormat, channel->token.c_str(), left_alone)),
      nullptr, nullptr, nullptr);
}

// An event for the document holding `token`: handed to its receiver when that document is the
// page's current one and the one its main frame shows (a document restored for going back
// holds an older token), else dropped.
void deliver_event(WebKitWebPage* page, GVariant* params) {
  if (params == nullptr || !g_variant_is_of_type(params, G_VARIANT_TYPE(protocol::kEventFormat)))
    return;
  const char* token = nullptr;
  gint64 handler = 0;
  const char* text = nullptr;
  g_variant_get(params, protocol::kEventRead, &token, &handler, &text);
  Current& current = current_of(page);
  if (current.token.empty() || current.token != token || current.receiver == nullptr) return;
  const auto shown = adopt(webkit_frame_get_js_context(current.frame.get()));
  if (shown.get() != jsc_value_get_context(current.receiver.get())) return;
  const auto r = adopt(jsc_value_function_call(current.receiver.get(), G_TYPE_DOUBLE,
                                               static_cast<double>(handler), G_TYPE_STRING, text,
                                               G_TYPE_NONE));
}

gboolean page_message(WebKitWebPage* page, WebKitUserMessage* message, gpointer) {
  if (g_strcmp0(webkit_user_message_get_name(message), protocol::kEvent) != 0) return FALSE;
  deliver_event(page, webkit_user_message_get_parameters(message));
  return TRUE;
}

GObjectPtr<JSCValue> native_function(JSCContext* context, const char* name, GCallback callback,
                                     std::unique_ptr<Channel> data) {
  return adopt(jsc_value_new_function_variadic(context, name, callback, data.release(),
                                               free_channel, G_TYPE_NONE));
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

void page_created(WebKitWebProcessExtension*, WebKitWebPage* page, gpointer world) {
  g_signal_connect(page, "user-message-received", G_CALLBACK(page_message), nullptr);
  g_signal_connect(page, "context-menu", G_CALLBACK(context_menu), world);
}

void window_object_cleared(WebKitScriptWorld*, WebKitWebPage* page, WebKitFrame* frame, gpointer) {
  const auto context = adopt(webkit_frame_get_js_context(frame));
  hook_print(context.get(), page, frame);
  if (!webkit_frame_is_main_frame(frame)) return;
  Current& current = current_of(page);
  current = Current{new_token(), retain(frame), nullptr};
  const std::string address = document_address(context.get());
  auto make = [&] { return std::make_unique<Channel>(page, current.token, address); };
  const GObjectPtr<JSCValue> channel =
      native_function(context.get(), "channel", G_CALLBACK(channel_call), make());
  const GObjectPtr<JSCValue> receive =
      native_function(context.get(), "receive", G_CALLBACK(channel_receive), make());
  const GObjectPtr<JSCValue> gesture =
      native_function(context.get(), "gesture", G_CALLBACK(channel_gesture), make());
  const GObjectPtr<JSCValue> ctrl_wheel =
      native_function(context.get(), "ctrlWheel", G_CALLBACK(channel_ctrl_wheel), make());
  const std::string installer(veloran::shell::injected::kChannelInstaller);
  const auto install = adopt(jsc_context_evaluate(context.get(), installer.c_str(),
                                                  static_cast<gssize>(installer.size())));
  const auto done = adopt(jsc_value_function_call(
      install.get(), JSC_TYPE_VALUE, channel.get(), JSC_TYPE_VALUE, receive.get(), JSC_TYPE_VALUE,
      gesture.get(), JSC_TYPE_VALUE, ctrl_wheel.get(), G_TYPE_NONE));
}

}  // namespace

extern "C" G_MODULE_EXPORT void webkit_web_process_extension_initialize(
    WebKitWebProcessExtension* extension) {
  g_signal_connect(webkit_script_world_get_default(), "window-object-cleared",
                   G_CALLBACK(window_object_cleared), nullptr);
  // The extension's own script world, kept as long as the extension.
  WebKitScriptWorld* world = webkit_script_world_new();
  g_object_set_data_full(G_OBJECT(extension), "veloran-script-world", world, g_object_unref);
  g_signal_connect(extension, "page-created", G_CALLBACK(page_created), world);
}

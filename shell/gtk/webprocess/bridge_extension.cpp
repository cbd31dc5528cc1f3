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
// A document the engine shows again from its back/forward cache gets no new window object, so
// nothing above sees it come back: the page's current document would stay the one it replaced,
// and the restored document's presses and Ctrl+wheel answers would be dropped as a stale
// document's. The engine fires `pageshow` with `persisted` in it when it is restored, and the
// installer's listener, the first on the window, hands that to the channel, which makes its
// document the current one again once it has seen for itself that the calling document is the
// one the main frame shows (so the notice cannot speak for any other). The document's receiver
// was let go when it was replaced and is not taken back: its events stay dropped.
//
// The channel reaches the page's scripts through the installer in shell/injected/channel.js.
#include <jsc/jsc.h>
#include <webkit/webkit-web-process-extension.h>

#include <sys/random.h>

#include <cstdio>
#include <memory>
#include <string>

#include "shell/gtk/bridge_protocol.hpp"
#include "shell/gtk/gobject.hpp"
#include "veloran/bridge_extension_texts.hpp"
#include "veloran/build_config.hpp"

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
      webkit_user_message_new(
          protocol::kCtrlWheel,
          g_variant_new(protocol::kCtrlWheelFormat, channel->token.c_str(), left_alone)),
      nullptr, nullptr, nullptr);
  return TRUE;
}

// shown(): the engine showed this document again from its back/forward cache. It becomes the
// page's current document, with its own token, when it is the one the main frame shows.
void channel_shown(GPtrArray*, gpointer data) {
  auto* channel = static_cast<Channel*>(data);
  const GObjectPtr<WebKitWebPage> page = channel->live_page();
  if (page == nullptr || channel->token.empty()) return;
  Current& current = current_of(page.get());
  if (current.frame == nullptr || current.token == channel->token) return;
  const auto shown = adopt(webkit_frame_get_js_context(current.frame.get()));
  if (shown == nullptr || shown.get() != jsc_context_get_current()) return;
  current.token = channel->token;
  current.receiver = nullptr;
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

void page_created(WebKitWebProcessExtension*, WebKitWebPage* page, gpointer) {
  g_signal_connect(page, "user-message-received", G_CALLBACK(page_message), nullptr);
}

GObjectPtr<JSCValue> native_function(JSCContext* context, const char* name, GCallback callback,
                                     std::unique_ptr<Channel> data, GType returns = G_TYPE_NONE) {
  return adopt(jsc_value_new_function_variadic(context, name, callback, data.release(),
                                               free_channel, returns));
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

void window_object_cleared(WebKitScriptWorld*, WebKitWebPage* page, WebKitFrame* frame, gpointer) {
  if (!webkit_frame_is_main_frame(frame)) return;
  const auto context = adopt(webkit_frame_get_js_context(frame));
  const std::string address = document_address(context.get());
  Current& current = current_of(page);
  current = Current{untold(address) ? std::string() : new_token(), retain(frame), nullptr};
  auto make = [&] { return std::make_unique<Channel>(page, current.token, address); };
  const GObjectPtr<JSCValue> channel =
      native_function(context.get(), "channel", G_CALLBACK(channel_call), make());
  const GObjectPtr<JSCValue> receive =
      native_function(context.get(), "receive", G_CALLBACK(channel_receive), make());
  const GObjectPtr<JSCValue> gesture =
      native_function(context.get(), "gesture", G_CALLBACK(channel_gesture), make());
  const GObjectPtr<JSCValue> ctrl_wheel = native_function(
      context.get(), "ctrlWheel", G_CALLBACK(channel_ctrl_wheel), make(), G_TYPE_BOOLEAN);
  const GObjectPtr<JSCValue> shown =
      native_function(context.get(), "shown", G_CALLBACK(channel_shown), make());
  const std::string installer(veloran::shell::injected::kChannelInstaller);
  const auto install = adopt(jsc_context_evaluate(context.get(), installer.c_str(),
                                                  static_cast<gssize>(installer.size())));
  const auto done = adopt(jsc_value_function_call(
      install.get(), JSC_TYPE_VALUE, channel.get(), JSC_TYPE_VALUE, receive.get(), JSC_TYPE_VALUE,
      gesture.get(), JSC_TYPE_VALUE, ctrl_wheel.get(), JSC_TYPE_VALUE, shown.get(), G_TYPE_NONE));
}

}  // namespace

extern "C" G_MODULE_EXPORT void webkit_web_process_extension_initialize(
    WebKitWebProcessExtension* extension) {
  g_signal_connect(webkit_script_world_get_default(), "window-object-cleared",
                   G_CALLBACK(window_object_cleared), nullptr);
  g_signal_connect(extension, "page-created", G_CALLBACK(page_created), nullptr);
}

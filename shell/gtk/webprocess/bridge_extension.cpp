// Runs inside the engine's web process. Gives the top-level document of every page one native
// channel function, and nothing to sub-frames.
//
// Each channel belongs to the one document it was made for: it is created when that document's
// window object is cleared, before any script of the document runs, and it keeps the address the
// document was committed with. Every call through it carries that address, so the application
// judges a call by the document whose script made it. The frame's current address is never read
// at call time: it follows a pending navigation (the provisional or last requested address), and
// a page that starts a navigation, stops it, or gets an empty answer (HTTP 204) would otherwise
// be judged as the document it asked for. A dying document (pagehide, unload, a late timer or
// reply callback) still calls through its own channel and so still speaks for itself. The origin
// of a document never changes without a new document, and with it a new channel.
//
// The channel reaches the page's scripts through the installer in shell/injected/channel.js.
#include <jsc/jsc.h>
#include <webkit/webkit-web-process-extension.h>

#include <memory>
#include <string>

#include "veloran/bridge_extension_texts.hpp"

namespace {

constexpr const char* kCallMessage = "veloran-call";

template <class T>
struct Unref {
  void operator()(T* p) const {
    if (p != nullptr) g_object_unref(p);
  }
};
template <class T>
using Ref = std::unique_ptr<T, Unref<T>>;

template <class T>
Ref<T> retain(T* p) {
  return Ref<T>(static_cast<T*>(g_object_ref(p)));
}

struct GFree {
  void operator()(gpointer p) const { g_free(p); }
};
using Text = std::unique_ptr<char, GFree>;

// What the channel of one document needs: its page, to reach the application, and the address the
// document was committed with.
struct Channel {
  Ref<WebKitWebPage> page;
  std::string document;
};

void free_channel(gpointer data) { std::default_delete<Channel>{}(static_cast<Channel*>(data)); }

struct PendingCall {
  Ref<JSCValue> on_reply;  // called with the reply text; never called when no reply comes
};

void reply_arrived(GObject* source, GAsyncResult* result, gpointer data) {
  const std::unique_ptr<PendingCall> pending(static_cast<PendingCall*>(data));
  GError* error = nullptr;
  const Ref<WebKitUserMessage> reply(
      webkit_web_page_send_message_to_view_finish(WEBKIT_WEB_PAGE(source), result, &error));
  // A call the application dropped gets no answer at all.
  const std::unique_ptr<GError, decltype(&g_error_free)> dropped(error, g_error_free);
  if (reply == nullptr) return;
  GVariant* params = webkit_user_message_get_parameters(reply.get());
  if (params == nullptr || !g_variant_is_of_type(params, G_VARIANT_TYPE_STRING)) return;
  const Ref<JSCValue> r(jsc_value_function_call(
      pending->on_reply.get(), G_TYPE_STRING, g_variant_get_string(params, nullptr), G_TYPE_NONE));
}

// channel(text, onReply): sends `text` with the channel's document address to the application.
void channel_call(GPtrArray* args, gpointer data) {
  auto* channel = static_cast<Channel*>(data);
  if (args->len < 2) return;
  auto* text = static_cast<JSCValue*>(g_ptr_array_index(args, 0));
  auto* on_reply = static_cast<JSCValue*>(g_ptr_array_index(args, 1));
  if (!jsc_value_is_string(text) || !jsc_value_is_function(on_reply)) return;

  const Text payload(jsc_value_to_string(text));
  GVariant* params = g_variant_new("(ss)", channel->document.c_str(), payload.get());

  auto pending = std::make_unique<PendingCall>(PendingCall{retain(on_reply)});
  webkit_web_page_send_message_to_view(channel->page.get(),
                                       webkit_user_message_new(kCallMessage, params), nullptr,
                                       reply_arrived, pending.release());
}

// The address of the document that owns `context`, read through the document itself while its
// window object is fresh: no script of the page has run yet, so nothing can stand in for the
// built-in getter. When it cannot be read, the channel speaks for no address at all, and every
// call through it is refused.
std::string document_address(JSCContext* context) {
  const Ref<JSCValue> url(jsc_context_evaluate(
      context, "Object.getOwnPropertyDescriptor(Document.prototype, 'URL').get.call(document)",
      -1));
  if (jsc_context_get_exception(context) != nullptr) jsc_context_clear_exception(context);
  if (url == nullptr || !jsc_value_is_string(url.get())) return {};
  const Text text(jsc_value_to_string(url.get()));
  return text != nullptr ? text.get() : "";
}

void window_object_cleared(WebKitScriptWorld*, WebKitWebPage* page, WebKitFrame* frame, gpointer) {
  if (!webkit_frame_is_main_frame(frame)) return;
  const Ref<JSCContext> context(webkit_frame_get_js_context(frame));
  auto data = std::make_unique<Channel>(Channel{retain(page), document_address(context.get())});
  const Ref<JSCValue> channel(
      jsc_value_new_function_variadic(context.get(), "channel", G_CALLBACK(channel_call),
                                      data.release(), free_channel, G_TYPE_NONE));
  const std::string installer(veloran::shell::injected::kChannelInstaller);
  const Ref<JSCValue> install(jsc_context_evaluate(context.get(), installer.c_str(),
                                                   static_cast<gssize>(installer.size())));
  const Ref<JSCValue> done(
      jsc_value_function_call(install.get(), JSC_TYPE_VALUE, channel.get(), G_TYPE_NONE));
}

}  // namespace

extern "C" G_MODULE_EXPORT void webkit_web_process_extension_initialize(
    WebKitWebProcessExtension*) {
  g_signal_connect(webkit_script_world_get_default(), "window-object-cleared",
                   G_CALLBACK(window_object_cleared), nullptr);
}

// Runs inside the engine's web process. Gives the top-level document of every page one native
// channel function, and nothing to sub-frames. Each call carries the address of the document
// that made it, read here while that document's script is running, so the application judges a
// call by its sender and never by whatever the view shows when the call arrives.
//
// The channel reaches the page's scripts as a one-shot property of `window`: the shell's bridge
// core, which runs before any script of the page, takes it and so removes it.
#include <jsc/jsc.h>
#include <webkit/webkit-web-process-extension.h>

#include <string>

namespace {

constexpr const char* kCallMessage = "veloran-call";

// What the channel of one document needs: its page, to reach the application, and its frame,
// whose address is the sender's.
struct Channel {
  WebKitWebPage* page;
  WebKitFrame* frame;
};

void free_channel(gpointer data) {
  auto* channel = static_cast<Channel*>(data);
  g_object_unref(channel->frame);
  g_object_unref(channel->page);
  g_free(channel);
}

struct PendingCall {
  JSCValue* on_reply;  // called with the reply text; never called when no reply comes
};

void reply_arrived(GObject* source, GAsyncResult* result, gpointer data) {
  auto* pending = static_cast<PendingCall*>(data);
  GError* error = nullptr;
  WebKitUserMessage* reply =
      webkit_web_page_send_message_to_view_finish(WEBKIT_WEB_PAGE(source), result, &error);
  if (reply != nullptr) {
    GVariant* params = webkit_user_message_get_parameters(reply);
    if (params != nullptr && g_variant_is_of_type(params, G_VARIANT_TYPE_STRING)) {
      JSCValue* r = jsc_value_function_call(pending->on_reply, G_TYPE_STRING,
                                            g_variant_get_string(params, nullptr), G_TYPE_NONE);
      if (r != nullptr) g_object_unref(r);
    }
    g_object_unref(reply);
  }
  // A call the application dropped gets no answer at all.
  if (error != nullptr) g_error_free(error);
  g_object_unref(pending->on_reply);
  g_free(pending);
}

// channel(text, onReply): sends `text` with the calling document's address to the application.
void channel_call(GPtrArray* args, gpointer data) {
  auto* channel = static_cast<Channel*>(data);
  if (args->len < 2) return;
  auto* text = static_cast<JSCValue*>(g_ptr_array_index(args, 0));
  auto* on_reply = static_cast<JSCValue*>(g_ptr_array_index(args, 1));
  if (!jsc_value_is_string(text) || !jsc_value_is_function(on_reply)) return;

  const char* uri = webkit_frame_get_uri(channel->frame);
  char* payload = jsc_value_to_string(text);
  GVariant* params = g_variant_new("(ss)", uri != nullptr ? uri : "", payload);
  g_free(payload);

  auto* pending = g_new0(PendingCall, 1);
  pending->on_reply = JSC_VALUE(g_object_ref(on_reply));
  webkit_web_page_send_message_to_view(channel->page, webkit_user_message_new(kCallMessage, params),
                                       nullptr, reply_arrived, pending);
}

void window_object_cleared(WebKitScriptWorld*, WebKitWebPage* page, WebKitFrame* frame, gpointer) {
  if (!webkit_frame_is_main_frame(frame)) return;
  JSCContext* context = webkit_frame_get_js_context(frame);
  auto* data = g_new0(Channel, 1);
  data->page = WEBKIT_WEB_PAGE(g_object_ref(page));
  data->frame = WEBKIT_FRAME(g_object_ref(frame));
  JSCValue* channel = jsc_value_new_function_variadic(context, "channel", G_CALLBACK(channel_call),
                                                      data, free_channel, G_TYPE_NONE);
  JSCValue* install = jsc_context_evaluate(context,
                                           "(function (channel) {"
                                           "  Object.defineProperty(window, '__veloranChannel', {"
                                           "    configurable: true, enumerable: false,"
                                           "    get: function () {"
                                           "      delete window.__veloranChannel;"
                                           "      return channel;"
                                           "    }"
                                           "  });"
                                           "})",
                                           -1);
  JSCValue* done = jsc_value_function_call(install, JSC_TYPE_VALUE, channel, G_TYPE_NONE);
  if (done != nullptr) g_object_unref(done);
  g_object_unref(install);
  g_object_unref(channel);
  g_object_unref(context);
}

}  // namespace

extern "C" G_MODULE_EXPORT void webkit_web_process_extension_initialize(
    WebKitWebProcessExtension*) {
  g_signal_connect(webkit_script_world_get_default(), "window-object-cleared",
                   G_CALLBACK(window_object_cleared), nullptr);
}

/*
 * Keeps a copy of the address on the view itself at each commit, so any code holding the view can
 * read it once tracking is connected.
 */
#include "shell/gtk/committed_address.hpp"

namespace veloran::shell::gtk {
namespace {

constexpr const char* kKey = "veloran-committed-address";

void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer) {
  // At commit the view's address is the new document's own, redirects included.
  if (event != WEBKIT_LOAD_COMMITTED) return;
  const char* uri = webkit_web_view_get_uri(view);
  // The view owns this copy; g_free runs when a later commit replaces it or the view is finalized.
  g_object_set_data_full(G_OBJECT(view), kKey, g_strdup(uri != nullptr ? uri : ""), g_free);
}

}  // namespace

SignalConnection track_committed_address(WebKitWebView* view) {
  return connect(view, "load-changed", on_load_changed, nullptr);
}

std::string committed_address(WebKitWebView* view) {
  const auto* uri = static_cast<const char*>(g_object_get_data(G_OBJECT(view), kKey));
  return uri != nullptr ? uri : "";
}

}  // namespace veloran::shell::gtk

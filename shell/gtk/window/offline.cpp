#include "shell/gtk/window/offline.hpp"

#include <gio/gio.h>
#include <libsoup/soup.h>

#include <algorithm>
#include <cstdio>
#include <memory>

#include "core/backoff.hpp"
#include "core/text.hpp"
#include "core/workspace_origin.hpp"
#include "veloran/build_config.hpp"
#include "veloran/shell_injected.hpp"

namespace veloran::shell {

namespace gtk {
namespace {

struct Watch {
  WebKitWebView* view = nullptr;
  std::string title;
  std::string home;              // the address the window was opened on
  int failures = 0;              // failed loads in a row
  bool load_failed = false;      // the current load failed
  bool offline_pending = false;  // the offline page was asked for and has not started yet
  bool showing_offline = false;  // the offline page is the current load
  bool retrying = false;         // that page tries the workspace again by itself
  SignalConnection network;
};

// A script string literal holding `text`, safe inside an HTML script element.
std::string js_string(std::string_view text) {
  std::string out = "\"";
  for (unsigned char c : text) {
    if (c == '"' || c == '\\') {
      out.push_back('\\');
      out.push_back(static_cast<char>(c));
    } else if (c < 0x20 || c == '<' || c == '>' || c == '&') {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\u%04x", c);
      out += buf;
    } else {
      out.push_back(static_cast<char>(c));
    }
  }
  return out + "\"";
}

// Only the workspace is tried again, by itself and when the network returns. A page elsewhere
// that fails gets a plain page that names it and leads back to the window's own address.
void show_offline(Watch* w, const char* failing_uri, const std::string& why) {
  const std::string address = failing_uri != nullptr ? failing_uri : "";
  const bool workspace = is_on_origin(address, build::kWorkspaceOrigin);
  std::string message;
  if (workspace) {
    ++w->failures;
    message = "The workspace could not be reached at " + address + ": " + why;
  } else {
    message = "The page at " + address + " could not be loaded: " + why;
  }
  const std::string page = text::fill_template(
      injected::kOfflinePage,
      {{"TITLE", text::markup_escaped(w->title)},
       {"MESSAGE", text::markup_escaped(message)},
       {"DELAY", std::to_string(workspace ? backoff_seconds(w->failures) : 0)},
       {"RETRY", workspace ? "true" : "false"},
       {"BUTTON", workspace ? std::string("Retry") : text::markup_escaped("Back to " + w->title)},
       {"ADDRESS", js_string(workspace ? address : w->home)}});
  if (build::kTestBuild) {
    if (workspace) {
      g_printerr("offline: attempt %d, next in %ds: %s\n", w->failures,
                 backoff_seconds(w->failures), message.c_str());
    } else {
      g_printerr("offline: not retried: %s\n", message.c_str());
    }
  }
  w->offline_pending = true;
  w->retrying = workspace;
  webkit_web_view_load_alternate_html(w->view, page.c_str(), failing_uri, nullptr);
}

// Loads the user or the page gave up on, and refusals of the shell's own (downloads, new
// windows), are no failures to recover from.
bool is_unreachable(const GError* error) {
  if (error == nullptr) return false;
  if (g_error_matches(error, WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_CANCELLED)) return false;
  if (error->domain == WEBKIT_POLICY_ERROR || error->domain == WEBKIT_DOWNLOAD_ERROR ||
      error->domain == WEBKIT_MEDIA_ERROR) {
    return false;
  }
  if (g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED)) return false;
  return true;
}

gboolean on_load_failed(WebKitWebView*, WebKitLoadEvent, gchar* uri, GError* error, gpointer data) {
  auto* w = static_cast<Watch*>(data);
  w->load_failed = true;
  if (w->showing_offline || !is_unreachable(error)) return FALSE;
  show_offline(w, uri, error->message);
  return TRUE;
}

gboolean on_tls_error(WebKitWebView*, gchar* uri, GTlsCertificate*, GTlsCertificateFlags flags,
                      gpointer data) {
  auto* w = static_cast<Watch*>(data);
  w->load_failed = true;
  std::string why = "it is not trusted";
  if (flags & G_TLS_CERTIFICATE_EXPIRED) why = "it has expired";
  if (flags & G_TLS_CERTIFICATE_BAD_IDENTITY) why = "it belongs to another site";
  if (flags & G_TLS_CERTIFICATE_NOT_ACTIVATED) why = "it is not valid yet";
  if (flags & G_TLS_CERTIFICATE_REVOKED) why = "it has been revoked";
  show_offline(w, uri,
               "its security certificate was refused because " + why +
                   ". The connection is not safe, so nothing was loaded.");
  return TRUE;
}

void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
  auto* w = static_cast<Watch*>(data);
  if (event == WEBKIT_LOAD_STARTED) {
    w->showing_offline = w->offline_pending;
    w->offline_pending = false;
    w->load_failed = false;
  } else if (event == WEBKIT_LOAD_FINISHED && !w->showing_offline && !w->load_failed) {
    w->failures = 0;  // a real page is in
  }
}

void on_network_changed(GNetworkMonitor*, gboolean available, gpointer data) {
  auto* w = static_cast<Watch*>(data);
  if (available && w->showing_offline && w->retrying) {
    const char* uri = webkit_web_view_get_uri(w->view);
    if (uri != nullptr) webkit_web_view_load_uri(w->view, uri);
  }
}

}  // namespace

std::vector<SignalConnection> watch_failed_loads(WebKitWebView* view, std::string title,
                                                 std::string home) {
  // Owned by the view, freed with it.
  auto owned = std::make_unique<Watch>();
  owned->view = view;
  owned->title = std::move(title);
  owned->home = std::move(home);
  auto* w = owned.release();
  g_object_set_data_full(G_OBJECT(view), "veloran-offline-watch", w,
                         [](gpointer p) { std::default_delete<Watch>{}(static_cast<Watch*>(p)); });
  w->network = connect(g_network_monitor_get_default(), "network-changed", on_network_changed, w);
  std::vector<SignalConnection> signals;
  signals.push_back(connect(view, "load-failed", on_load_failed, w));
  signals.push_back(connect(view, "load-failed-with-tls-errors", on_tls_error, w));
  signals.push_back(connect(view, "load-changed", on_load_changed, w));
  return signals;
}

void reload(WebKitWebView* view, bool bypass_cache) {
  const auto* w =
      static_cast<const Watch*>(g_object_get_data(G_OBJECT(view), "veloran-offline-watch"));
  const char* uri = webkit_web_view_get_uri(view);
  if (w != nullptr && w->showing_offline && uri != nullptr) {
    webkit_web_view_load_uri(view, uri);
  } else if (bypass_cache) {
    webkit_web_view_reload_bypass_cache(view);
  } else {
    webkit_web_view_reload(view);
  }
}

}  // namespace gtk
}  // namespace veloran::shell

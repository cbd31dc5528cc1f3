#include "shell/gtk/window/offline.hpp"

#include <gio/gio.h>
#include <libsoup/soup.h>

#include <memory>

#include "shell/window/offline.hpp"
#include "veloran/build_config.hpp"

namespace veloran::shell {

namespace gtk {
namespace {

constexpr const char* kWatchKey = "veloran-offline-watch";

struct Watch {
  Watch(WebKitWebView* v, std::string title, std::string home)
      : view(v), page(std::move(title), std::move(home), std::string(build::kWorkspaceOrigin)) {}
  WebKitWebView* view;
  OfflinePage page;
  SignalConnection network;
};

// Loads the user or the page gave up on, and refusals of the shell's own (downloads, new
// windows), are no failures to recover from.
LoadFailure failure_of(const GError* error) {
  if (error == nullptr) return LoadFailure::Abandoned;
  if (g_error_matches(error, WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_CANCELLED))
    return LoadFailure::Abandoned;
  if (error->domain == WEBKIT_POLICY_ERROR || error->domain == WEBKIT_DOWNLOAD_ERROR ||
      error->domain == WEBKIT_MEDIA_ERROR) {
    return LoadFailure::Abandoned;
  }
  if (g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED)) return LoadFailure::Abandoned;
  return LoadFailure::Unreachable;
}

// Carries out the answer; whether the failure was handled.
gboolean carry_out(Watch* w, const OfflineAnswer& answer, const char* failing_uri) {
  switch (answer.kind) {
    case OfflineAnswer::Kind::None:
      return FALSE;
    case OfflineAnswer::Kind::ShowPage:
      if (build::kTestBuild) g_printerr("%s\n", answer.note.c_str());
      webkit_web_view_load_alternate_html(w->view, answer.html.c_str(), failing_uri, nullptr);
      return TRUE;
    case OfflineAnswer::Kind::LoadShown:
      if (const char* uri = webkit_web_view_get_uri(w->view))
        webkit_web_view_load_uri(w->view, uri);
      return TRUE;
  }
  return FALSE;
}

gboolean on_load_failed(WebKitWebView*, WebKitLoadEvent, gchar* uri, GError* error, gpointer data) {
  auto* w = static_cast<Watch*>(data);
  return carry_out(
      w, w->page.failed(uri != nullptr ? uri : "", failure_of(error), error ? error->message : ""),
      uri);
}

gboolean on_tls_error(WebKitWebView*, gchar* uri, GTlsCertificate*, GTlsCertificateFlags flags,
                      gpointer data) {
  auto* w = static_cast<Watch*>(data);
  const CertificateProblems problems{
      .expired = (flags & G_TLS_CERTIFICATE_EXPIRED) != 0,
      .other_site = (flags & G_TLS_CERTIFICATE_BAD_IDENTITY) != 0,
      .not_yet_valid = (flags & G_TLS_CERTIFICATE_NOT_ACTIVATED) != 0,
      .revoked = (flags & G_TLS_CERTIFICATE_REVOKED) != 0,
  };
  carry_out(w, w->page.certificate_refused(uri != nullptr ? uri : "", problems), uri);
  return TRUE;
}

void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
  auto* w = static_cast<Watch*>(data);
  if (event == WEBKIT_LOAD_STARTED) {
    w->page.started();
  } else if (event == WEBKIT_LOAD_FINISHED) {
    w->page.finished();
  }
}

void on_network_changed(GNetworkMonitor*, gboolean available, gpointer data) {
  auto* w = static_cast<Watch*>(data);
  carry_out(w, w->page.network_changed(available != FALSE), nullptr);
}

}  // namespace

std::vector<SignalConnection> watch_failed_loads(WebKitWebView* view, std::string title,
                                                 std::string home) {
  // Owned by the view, freed with it.
  auto* w = std::make_unique<Watch>(view, std::move(title), std::move(home)).release();
  g_object_set_data_full(G_OBJECT(view), kWatchKey, w,
                         [](gpointer p) { std::default_delete<Watch>{}(static_cast<Watch*>(p)); });
  w->network = connect(g_network_monitor_get_default(), "network-changed", on_network_changed, w);
  std::vector<SignalConnection> signals;
  signals.push_back(connect(view, "load-failed", on_load_failed, w));
  signals.push_back(connect(view, "load-failed-with-tls-errors", on_tls_error, w));
  signals.push_back(connect(view, "load-changed", on_load_changed, w));
  return signals;
}

void reload(WebKitWebView* view, bool bypass_cache) {
  const auto* w = static_cast<const Watch*>(g_object_get_data(G_OBJECT(view), kWatchKey));
  ReloadHow how = bypass_cache ? ReloadHow::ReloadBypassingCache : ReloadHow::Reload;
  if (w != nullptr) how = w->page.reload(bypass_cache);
  const char* uri = webkit_web_view_get_uri(view);
  if (how == ReloadHow::LoadShownAgain && uri != nullptr) {
    webkit_web_view_load_uri(view, uri);
  } else if (bypass_cache) {
    webkit_web_view_reload_bypass_cache(view);
  } else {
    webkit_web_view_reload(view);
  }
}

}  // namespace gtk
}  // namespace veloran::shell

/*
 * Passes a web view's failed loads, refused certificates and load progress, and the desktop's
 * network changes, to the runtime's events, and carries out the answers on the view. One Watch per
 * view is the data of all four signal handlers and lives as long as the view. Failures and network
 * changes go through carry_out, which shows a page, loads the shown address again or does nothing.
 * reload asks the same events first, so that a reload by the user follows the runtime's view of
 * the page.
 */
#include "shell/gtk/window/offline.hpp"

#include <gio/gio.h>
#include <libsoup/soup.h>

#include <memory>
#include <string>

#include "shell/window/offline.hpp"
#include "veloran/build_config.hpp"

namespace veloran::shell {

namespace gtk {
namespace {

constexpr const char* kWatchKey = "veloran-offline-watch";

// The network monitor is shared by the process, not part of the view, so its connection is kept
// here and goes with the Watch; those on the view itself are returned to the caller.
struct Watch {
  State* state;
  WebKitWebView* view;
  SignalConnection network;
};

// Loads the user or the page gave up on, and refusals of the shell's own (downloads, new
// windows), are no failures to recover from.
LoadFailure failure_of(const GError* error) {
  if (error == nullptr) return LoadFailure::Abandoned;
  if (g_error_matches(error, WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_CANCELLED))
    return LoadFailure::Abandoned;
  // These domains are given up whole, while of the network errors only the cancelled one is: any
  // other network error, like a failed name lookup, falls through to Unreachable.
  if (error->domain == WEBKIT_POLICY_ERROR || error->domain == WEBKIT_DOWNLOAD_ERROR ||
      error->domain == WEBKIT_MEDIA_ERROR) {
    return LoadFailure::Abandoned;
  }
  if (g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED)) return LoadFailure::Abandoned;
  return LoadFailure::Unreachable;
}

// Carries out the answer; whether the failure was handled.
gboolean carry_out(Watch* w, const OfflineAnswer& answer, const char* failing_uri) {
  // The result becomes the return value of "load-failed": FALSE leaves the failure to WebKit's own
  // error page, TRUE keeps that page away.
  switch (answer.kind) {
    case OfflineAnswer::Kind::None:
      return FALSE;
    case OfflineAnswer::Kind::ShowPage:
      if (build::kTestBuild) g_printerr("%s\n", answer.note.c_str());
      // The failing address is given as the page's address, so the view goes on showing it and
      // LoadShown can later load it again.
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
      w,
      w->state->events->load_failed(w->state->label_of(w->view), uri != nullptr ? uri : "",
                                    failure_of(error), error ? error->message : ""),
      uri);
}

gboolean on_tls_error(WebKitWebView*, gchar* uri, GTlsCertificate*, GTlsCertificateFlags flags,
                      gpointer data) {
  auto* w = static_cast<Watch*>(data);
  // Several can be set at once, as for a certificate both expired and for another site. A flag
  // outside these four, such as an unknown issuer, leaves them all false.
  const CertificateProblems problems{
      .expired = (flags & G_TLS_CERTIFICATE_EXPIRED) != 0,
      .other_site = (flags & G_TLS_CERTIFICATE_BAD_IDENTITY) != 0,
      .not_yet_valid = (flags & G_TLS_CERTIFICATE_NOT_ACTIVATED) != 0,
      .revoked = (flags & G_TLS_CERTIFICATE_REVOKED) != 0,
  };
  carry_out(w,
            w->state->events->certificate_refused(w->state->label_of(w->view),
                                                  uri != nullptr ? uri : "", problems),
            uri);
  // Handled whatever the answer was, so the signal goes to no further handler; no exception is
  // made for the certificate.
  return TRUE;
}

// WebKit reports a load as finished after a failure too, so load_finished does not mean that it
// succeeded.
void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
  auto* w = static_cast<Watch*>(data);
  if (event == WEBKIT_LOAD_STARTED) {
    w->state->events->load_started(w->state->label_of(w->view));
  } else if (event == WEBKIT_LOAD_FINISHED) {
    w->state->events->load_finished(w->state->label_of(w->view));
  }
}

// The signal can come again with the same availability. No load failed here, so there is no
// address to pass and nobody to take the result.
void on_network_changed(GNetworkMonitor*, gboolean available, gpointer data) {
  auto* w = static_cast<Watch*>(data);
  carry_out(w, w->state->events->network_changed(w->state->label_of(w->view), available != FALSE),
            nullptr);
}

}  // namespace

std::vector<SignalConnection> watch_failed_loads(State& state, WebKitWebView* view) {
  // Owned by the view, freed with it.
  auto* w = std::make_unique<Watch>(Watch{&state, view, {}}).release();
  // Setting this key again would free the earlier Watch while its handlers still point to it, so a
  // view is to be watched once.
  g_object_set_data_full(G_OBJECT(view), kWatchKey, w,
                         [](gpointer p) { std::default_delete<Watch>{}(static_cast<Watch*>(p)); });
  w->network = connect(g_network_monitor_get_default(), "network-changed", on_network_changed, w);
  std::vector<SignalConnection> signals;
  signals.push_back(connect(view, "load-failed", on_load_failed, w));
  signals.push_back(connect(view, "load-failed-with-tls-errors", on_tls_error, w));
  signals.push_back(connect(view, "load-changed", on_load_changed, w));
  return signals;
}

void reload(State& state, WebKitWebView* view, bool bypass_cache) {
  std::string label;
  state.window_of(view, &label);
  const ReloadHow how = state.events->reload_requested(label, bypass_cache);
  const char* uri = webkit_web_view_get_uri(view);
  // A view without an address has nothing to load again and gets an ordinary reload, with or
  // without the cache as asked.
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

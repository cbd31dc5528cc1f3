#include "shell/gtk/window/recovery.hpp"

#include <algorithm>
#include <memory>

#include "core/backoff.hpp"
#include "veloran/build_config.hpp"

namespace veloran::shell::gtk {
namespace {

// Deaths further apart than this start the count again.
constexpr gint64 kCalmMicroseconds = 60 * G_USEC_PER_SEC;

constexpr const char* kRecoveryKey = "veloran-recovery";

struct Recovery {
  WebKitWebView* view = nullptr;
  int crashes = 0;
  gint64 last_crash = 0;
  guint timer = 0;
};

gboolean reload_now(gpointer data) {
  auto* r = static_cast<Recovery*>(data);
  r->timer = 0;
  webkit_web_view_reload(r->view);
  return G_SOURCE_REMOVE;
}

void on_terminated(WebKitWebView*, WebKitWebProcessTerminationReason reason, gpointer data) {
  auto* r = static_cast<Recovery*>(data);
  if (reason == WEBKIT_WEB_PROCESS_TERMINATED_BY_API) return;  // the shell ended it on purpose
  const gint64 now = g_get_monotonic_time();
  r->crashes = now - r->last_crash > kCalmMicroseconds ? 1 : r->crashes + 1;
  r->last_crash = now;
  const int delay = backoff_seconds(r->crashes);
  if (build::kTestBuild) {
    g_printerr("recovery: web process %s, reload %d in %ds\n",
               reason == WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT ? "ran out of memory" : "died",
               r->crashes, delay);
  }
  if (r->timer != 0) g_source_remove(r->timer);
  r->timer = g_timeout_add_seconds(static_cast<guint>(delay), reload_now, r);
}

}  // namespace

std::vector<SignalConnection> recover_from_crashes(WebKitWebView* view) {
  auto owned = std::make_unique<Recovery>();
  owned->view = view;
  Recovery* r = owned.release();
  // Owned by the view: a pending reload goes with it.
  g_object_set_data_full(G_OBJECT(view), kRecoveryKey, r, [](gpointer p) {
    auto* rec = static_cast<Recovery*>(p);
    if (rec->timer != 0) g_source_remove(rec->timer);
    std::default_delete<Recovery>{}(rec);
  });
  std::vector<SignalConnection> signals;
  signals.push_back(connect(view, "web-process-terminated", on_terminated, r));
  return signals;
}

bool web_process_gone(WebKitWebView* view) {
  const auto* r = static_cast<const Recovery*>(g_object_get_data(G_OBJECT(view), kRecoveryKey));
  return r != nullptr && r->timer != 0;
}

}  // namespace veloran::shell::gtk

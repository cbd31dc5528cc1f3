/*
 * Reloads a page whose web process ended, if and when the runtime says so. on_terminated reports
 * the end and, given a reload, starts a timer; reload_now then tells the runtime and reloads the
 * view. The Recovery record kept on the view links them, and its timer id is also what
 * web_process_gone reads.
 */
#include "shell/gtk/window/recovery.hpp"

#include <memory>
#include <string>

#include "shell/window/recovery.hpp"
#include "veloran/build_config.hpp"

namespace veloran::shell::gtk {
namespace {

constexpr const char* kRecoveryKey = "veloran-recovery";

struct Recovery {
  State* state = nullptr;
  WebKitWebView* view = nullptr;
  guint timer = 0;  // the reload the runtime asked for, while it is still to come
};

// The id is cleared before the runtime is told, so web_process_gone already answers false during
// that call.
gboolean reload_now(gpointer data) {
  auto* r = static_cast<Recovery*>(data);
  r->timer = 0;
  r->state->events->reloaded(r->state->label_of(r->view));
  webkit_web_view_reload(r->view);
  return G_SOURCE_REMOVE;
}

ProcessEnd end_of(WebKitWebProcessTerminationReason reason) {
  switch (reason) {
    case WEBKIT_WEB_PROCESS_TERMINATED_BY_API:
      return ProcessEnd::ByShell;
    case WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT:
      return ProcessEnd::OutOfMemory;
    // Takes in crashes and any reason not named above.
    default:
      return ProcessEnd::Crashed;
  }
}

void on_terminated(WebKitWebView*, WebKitWebProcessTerminationReason reason, gpointer data) {
  auto* r = static_cast<Recovery*>(data);
  const auto reload =
      r->state->events->web_process_ended(r->state->label_of(r->view), end_of(reason));
  if (!reload) return;
  if (build::kTestBuild) g_printerr("%s\n", reload->note.c_str());
  // A second end before the reload replaces the pending one, so at most one is waiting and the
  // newer delay counts.
  if (r->timer != 0) g_source_remove(r->timer);
  r->timer = g_timeout_add_seconds(static_cast<guint>(reload->delay.count()), reload_now, r);
}

}  // namespace

std::vector<SignalConnection> recover_from_crashes(State& state, WebKitWebView* view) {
  auto owned = std::make_unique<Recovery>();
  owned->state = &state;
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

// True only while a reload is pending: false once it has begun, and false if the runtime asked for
// none.
bool web_process_gone(WebKitWebView* view) {
  const auto* r = static_cast<const Recovery*>(g_object_get_data(G_OBJECT(view), kRecoveryKey));
  return r != nullptr && r->timer != 0;
}

}  // namespace veloran::shell::gtk

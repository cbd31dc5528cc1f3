#include "shell/gtk/window/permission_bar.hpp"

#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "shell/gtk/committed_address.hpp"
#include "shell/gtk/window/bars.hpp"
#include "shell/window/permission_prompt.hpp"
#include "veloran/build_config.hpp"

namespace veloran::shell::gtk {
namespace {

constexpr const char* kBarKey = "veloran-permission-bar";

// One view's requests and the bar that asks about them. Owned by the bar, which the window's
// bars own. The runtime decides each request (shell/runtime.cpp); the bar holds the engine's
// requests until they are settled, and denies the ones still held when the window goes.
struct Bar {
  Bar(State& s, std::string l, WebKitWebView* v) : state(s), label(std::move(l)), view(v) {}
  Bar(const Bar&) = delete;
  Bar& operator=(const Bar&) = delete;
  ~Bar() {
    std::vector<PermissionSettled> held;
    for (const auto& [id, request] : requests) held.push_back({id, false});
    settle(held, "the window closed");
  }

  // Answers the engine's requests as settled, and shows the question asked now or hides the bar.
  void carry_out(const PermissionUpdate& update, const char* how);
  void settle(const std::vector<PermissionSettled>& settled, const char* how);
  void show(const PermissionUpdate& update);

  State& state;
  std::string label;
  WebKitWebView* view;  // the bar's window's, which outlives the bar's use of it
  std::uint64_t last_id = 0;
  std::map<std::uint64_t, GObjectPtr<WebKitPermissionRequest>> requests;
  std::map<std::uint64_t, std::string> traces;  // test builds: what each request asked
  GtkWidget* bar = nullptr;
  GtkWidget* label_widget = nullptr;
  GtkWidget* allow = nullptr;
  GtkWidget* deny = nullptr;
  std::uint64_t showing = 0;  // the request the bar asks about, 0 for none
};

void Bar::carry_out(const PermissionUpdate& update, const char* how) {
  settle(update.settled, how);
  show(update);
}

void Bar::settle(const std::vector<PermissionSettled>& settled, const char* how) {
  for (const PermissionSettled& s : settled) {
    const auto it = requests.find(s.id);
    if (it == requests.end()) continue;
    if (s.allowed) {
      webkit_permission_request_allow(it->second.get());
    } else {
      webkit_permission_request_deny(it->second.get());
    }
    requests.erase(it);
    if (build::kTestBuild) {
      g_printerr("permission: %s %s (%s)\n", s.allowed ? "allowed" : "denied", traces[s.id].c_str(),
                 how);
      traces.erase(s.id);
    }
  }
}

void Bar::show(const PermissionUpdate& update) {
  if (update.asking == 0) {
    if (showing != 0) {
      gtk_widget_set_visible(bar, FALSE);
      if (build::kTestBuild) g_printerr("permission bar: closed\n");
    }
    showing = 0;
    return;
  }
  if (update.asking == showing) return;
  showing = update.asking;
  gtk_label_set_text(GTK_LABEL(label_widget), update.question.c_str());
  gtk_widget_set_tooltip_text(label_widget, update.question.c_str());
  gtk_widget_set_visible(bar, TRUE);
  if (build::kTestBuild) {
    g_printerr("permission bar: %s\n", update.question.c_str());
    report_bounds_when_drawn(allow, "permission bar: allow");
    report_bounds_when_drawn(deny, "permission bar: deny");
  }
}

void answer(Bar& b, bool allowed) {
  b.carry_out(b.state.events->media_answered(b.label, allowed), "answered");
  // The question is the window's, not the page's: the keys go back to the page.
  gtk_widget_grab_focus(GTK_WIDGET(b.view));
}

Bar& bar_of(State& state, std::string label, WebKitWebView* view, GtkWidget* bars) {
  auto owned = std::make_unique<Bar>(state, std::move(label), view);
  Bar& b = *owned;
  const MessageBar message = message_bar_new(PANGO_ELLIPSIZE_MIDDLE);
  b.bar = message.bar;
  b.label_widget = message.label;
  b.deny = gtk_button_new_with_label("Deny");
  b.allow = gtk_button_new_with_label("Allow");
  gtk_widget_add_css_class(b.allow, "suggested-action");
  gtk_box_append(GTK_BOX(b.bar), b.deny);
  gtk_box_append(GTK_BOX(b.bar), b.allow);
  g_signal_connect(
      b.allow, "clicked",
      G_CALLBACK(+[](GtkButton*, gpointer data) { answer(*static_cast<Bar*>(data), true); }), &b);
  g_signal_connect(
      b.deny, "clicked",
      G_CALLBACK(+[](GtkButton*, gpointer data) { answer(*static_cast<Bar*>(data), false); }), &b);
  g_object_set_data_full(G_OBJECT(b.bar), kBarKey, owned.release(),
                         [](gpointer p) { std::default_delete<Bar>{}(static_cast<Bar*>(p)); });
  gtk_widget_set_visible(b.bar, FALSE);
  window_bars_add(bars, b.bar, true);
  return b;
}

// What a request the shell decides asks for; false for the kinds left to the engine.
bool wants_of(WebKitPermissionRequest* request, PermissionWants* wants) {
  if (WEBKIT_IS_USER_MEDIA_PERMISSION_REQUEST(request)) {
    auto* media = WEBKIT_USER_MEDIA_PERMISSION_REQUEST(request);
    wants->camera = webkit_user_media_permission_is_for_video_device(media);
    wants->microphone = webkit_user_media_permission_is_for_audio_device(media);
    wants->screen = webkit_user_media_permission_is_for_display_device(media);
    return true;
  }
  if (WEBKIT_IS_GEOLOCATION_PERMISSION_REQUEST(request)) {
    wants->location = true;
    return true;
  }
  return false;
}

gboolean on_permission_request(WebKitWebView* view, WebKitPermissionRequest* request,
                               gpointer data) {
  auto& b = *static_cast<Bar*>(data);
  PermissionWants wants;
  if (!wants_of(request, &wants)) return FALSE;
  // The page that asks is the committed one; a navigation it started is not its standing.
  const std::string document = committed_address(view);
  const std::uint64_t id = ++b.last_id;
  b.requests.emplace(id, retain(request));
  if (build::kTestBuild)
    b.traces[id] = permission_wants_name(wants) + " for " + asking_origin(document);
  b.carry_out(b.state.events->media_requested(b.label, {id, document, wants}), "at once");
  return TRUE;
}

void document_gone(Bar& b, const char* why) {
  b.carry_out(b.state.events->media_document_gone(b.label), why);
}

}  // namespace

std::vector<SignalConnection> ask_for_permissions(State& state, std::string label,
                                                  WebKitWebView* view, GtkWidget* bars) {
  Bar& b = bar_of(state, std::move(label), view, bars);
  std::vector<SignalConnection> signals;
  signals.push_back(connect(view, "permission-request", on_permission_request, &b));
  // A request is its document's: when another one is committed (a navigation, a reload, the
  // offline page) or the web process dies, what nobody answered is denied.
  signals.push_back(connect(
      view, "load-changed",
      +[](WebKitWebView*, WebKitLoadEvent event, gpointer data) {
        if (event == WEBKIT_LOAD_COMMITTED) document_gone(*static_cast<Bar*>(data), "replaced");
      },
      &b));
  signals.push_back(connect(
      view, "web-process-terminated",
      +[](WebKitWebView*, WebKitWebProcessTerminationReason, gpointer data) {
        document_gone(*static_cast<Bar*>(data), "web process gone");
      },
      &b));
  return signals;
}

}  // namespace veloran::shell::gtk

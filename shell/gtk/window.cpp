// A window with its web view on GTK 4 + WebKitGTK, as the runtime asks for one.
#include <gtk/gtk.h>
#include <webkit/webkit.h>

#include <cmath>
#include <memory>
#include <string>

#include "shell/gtk/bridge.hpp"
#include "shell/gtk/committed_address.hpp"
#include "shell/gtk/content_bin.hpp"
#include "shell/gtk/icon.hpp"
#include "shell/gtk/menu.hpp"
#include "shell/gtk/renderer.hpp"
#include "shell/gtk/settings_store.hpp"
#include "shell/gtk/state.hpp"
#include "shell/gtk/window.hpp"
#include "shell/gtk/window/bars.hpp"
#include "shell/gtk/window/capture_indicator.hpp"
#include "shell/gtk/window/closing.hpp"
#include "shell/gtk/window/context_menu.hpp"
#include "shell/gtk/window/offline.hpp"
#include "shell/gtk/window/page_sight.hpp"
#include "shell/gtk/window/page_status.hpp"
#include "shell/gtk/window/permission_bar.hpp"
#include "shell/gtk/window/print.hpp"
#include "shell/gtk/window/recovery.hpp"
#include "shell/gtk/window/view_keys.hpp"
#include "shell/gtk/window/zoom.hpp"
#include "shell/gtk/x11_icon.hpp"
#include "shell/window/navigation.hpp"
#include "veloran/build_config.hpp"

namespace veloran::shell {
namespace {

using gtk::adopt;
using gtk::connect;

// New-window requests (window.open, links aimed at another window) open nothing.
GtkWidget* refuse_new_window(WebKitWebView*, WebKitNavigationAction*, gpointer) { return nullptr; }

// Each navigation of the top-level frame goes as the runtime says (shell/runtime.cpp): the
// engine's facts about it go there, and one it refuses is not made.
gboolean on_decide_policy(WebKitWebView* view, WebKitPolicyDecision* decision,
                          WebKitPolicyDecisionType type, gpointer data) {
  if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) return FALSE;
  WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(
      WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  if (uri == nullptr) return FALSE;
  const auto* state = static_cast<gtk::State*>(data);
  std::string label;
  state->window_of(view, &label);  // none: the runtime knows no window of that name
  const std::string document = gtk::committed_address(view);
  const NavigationRequest request{uri, webkit_navigation_action_is_user_gesture(action) != FALSE,
                                  document};
  if (state->events->navigation_requested(label, request) == NavigationVerdict::Load) return FALSE;
  webkit_policy_decision_ignore(decision);
  return TRUE;
}

// Nothing dropped on the window reaches the page: the engine's own drop targets are removed and
// one that takes every drop and does nothing with it stands in their place.
void swallow_drops(GtkWidget* view) {
  const auto controllers = adopt(gtk_widget_observe_controllers(view));
  std::vector<GtkEventController*> drop_targets;
  for (guint i = 0; i < g_list_model_get_n_items(controllers.get()); ++i) {
    const auto c =
        adopt(static_cast<GtkEventController*>(g_list_model_get_item(controllers.get(), i)));
    if (GTK_IS_DROP_TARGET(c.get()) || GTK_IS_DROP_TARGET_ASYNC(c.get()))
      drop_targets.push_back(c.get());
  }
  for (GtkEventController* c : drop_targets) gtk_widget_remove_controller(view, c);

  GdkContentFormats* any = gdk_content_formats_new(nullptr, 0);
  GtkDropTargetAsync* sink = gtk_drop_target_async_new(any, GDK_ACTION_COPY);
  g_signal_connect(sink, "accept",
                   G_CALLBACK(+[](GtkDropTargetAsync*, GdkDrop*, gpointer) { return TRUE; }),
                   nullptr);
  g_signal_connect(sink, "drag-enter",
                   G_CALLBACK(+[](GtkDropTargetAsync*, GdkDrop*, double, double, gpointer) {
                     return static_cast<GdkDragAction>(0);
                   }),
                   nullptr);
  g_signal_connect(sink, "drag-motion",
                   G_CALLBACK(+[](GtkDropTargetAsync*, GdkDrop*, double, double, gpointer) {
                     return static_cast<GdkDragAction>(0);
                   }),
                   nullptr);
  g_signal_connect(sink, "drop",
                   G_CALLBACK(+[](GtkDropTargetAsync*, GdkDrop* drop, double, double, gpointer) {
                     gdk_drop_finish(drop, static_cast<GdkDragAction>(0));
                     return TRUE;
                   }),
                   nullptr);
  gtk_widget_add_controller(view, GTK_EVENT_CONTROLLER(sink));
}

WebKitUserContentManager* content_manager_with(const std::vector<PageScript>& scripts) {
  WebKitUserContentManager* ucm = webkit_user_content_manager_new();
  for (const PageScript& s : scripts) {
    WebKitUserScript* script =
        webkit_user_script_new(s.source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(ucm, script);
    webkit_user_script_unref(script);
  }
  return ucm;
}

int points(double v) { return static_cast<int>(std::lround(v)); }

// Starts the view's load on a later turn of the main loop: an idle callback runs below the
// toolkit's drawing priority, so after the frame that presenting the window asked for. Starting
// the engine's web process holds this thread for a while (its sandbox, its D-Bus proxy), and the
// window need not wait for that.
void load_after_first_frame(WebKitWebView* view, std::string address) {
  struct Pending {
    explicit Pending(WebKitWebView* v, std::string a) : address(std::move(a)) {
      g_weak_ref_init(&view, v);
    }
    Pending(const Pending&) = delete;
    Pending& operator=(const Pending&) = delete;
    ~Pending() { g_weak_ref_clear(&view); }
    GWeakRef view;
    std::string address;
  };
  auto pending = std::make_unique<Pending>(view, std::move(address));
  g_idle_add_full(
      G_PRIORITY_DEFAULT_IDLE,
      +[](gpointer data) -> gboolean {
        auto* p = static_cast<Pending*>(data);
        if (const auto v = gtk::adopt(static_cast<WebKitWebView*>(g_weak_ref_get(&p->view)))) {
          webkit_web_view_load_uri(v.get(), p->address.c_str());
        }
        return G_SOURCE_REMOVE;
      },
      pending.release(),
      +[](gpointer data) { std::default_delete<Pending>{}(static_cast<Pending*>(data)); });
}

}  // namespace

namespace gtk {

Result<void> open_window(State& state, const WindowRequest& request) {
  const auto ucm = adopt(content_manager_with(request.scripts));

  WebKitSettings* settings = webkit_settings_new();
  webkit_settings_set_enable_media_stream(settings, TRUE);
  webkit_settings_set_enable_mock_capture_devices(settings, build::kTestBuild);
  webkit_settings_set_enable_developer_extras(settings, build::kDebugBuild);
  if (!gtk::hardware_rendering()) {
    webkit_settings_set_hardware_acceleration_policy(settings,
                                                     WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  }
  const auto settings_ref = adopt(settings);

  auto* view = WEBKIT_WEB_VIEW(g_object_new(
      WEBKIT_TYPE_WEB_VIEW, "web-context", state.context.get(), "network-session",
      state.session.get(), "user-content-manager", ucm.get(), "settings", settings, nullptr));
  GtkWidget* view_widget = GTK_WIDGET(view);
  gtk_widget_set_hexpand(view_widget, TRUE);
  gtk_widget_set_vexpand(view_widget, TRUE);
  swallow_drops(view_widget);

  GdkRGBA page_background;
  webkit_web_view_get_background_color(view, &page_background);
  GtkWidget* content =
      content_bin_new(view_widget, points(request.width), points(request.height),
                      points(request.min_width), points(request.min_height), page_background);

  GtkWidget* window = gtk_application_window_new(state.app.get());
  gtk::show_menu_bar(GTK_WINDOW(window));
  gtk_window_set_title(GTK_WINDOW(window), request.title.c_str());
  GtkWidget* bars = gtk::window_bars_new(content);
  gtk_window_set_child(GTK_WINDOW(window), bars);
  g_object_set_data(G_OBJECT(window), gtk::kWebviewKey, view);
  gtk::add_menu_shortcuts(GTK_WINDOW(window), state.menu);
  gtk::add_view_commands(state, GTK_WINDOW(window), view);
  if (state.zoom == nullptr)
    state.zoom = std::make_shared<gtk::PageZoom>(
        gtk::make_settings_store(state.description->identifier), G_APPLICATION(state.app.get()));
  gtk::add_page_zoom(GTK_WINDOW(window), view, state.zoom);
  // The installed icon, by the application's identifier, when the icon theme has it; the
  // description's own pixels otherwise (a build that is not installed).
  if (const char* icon = gtk::installed_icon(gtk_widget_get_display(window), *state.description)) {
    gtk_window_set_icon_name(GTK_WINDOW(window), icon);
  } else {
    gtk::set_window_icon_pixels(GTK_WINDOW(window), state.description->default_window_icon);
  }

  const std::string& address = request.address;
  gtk::WindowEntry entry;
  entry.window = GTK_WINDOW(window);
  entry.webview = view;
  entry.signals.push_back(gtk::track_committed_address(view));
  entry.sight = std::make_unique<gtk::PageSight>(GTK_WINDOW(window), content);
  if (state.idle_trim != nullptr)
    entry.signals.push_back(state.idle_trim->watch(GTK_WINDOW(window)));
  entry.signals.push_back(connect(view, "create", refuse_new_window, nullptr));
  entry.signals.push_back(connect(view, "decide-policy", on_decide_policy, &state));
  // Camera, microphone and location: the workspace's camera and microphone are granted without
  // a question, anything else asked of the user; the page's captures are shown.
  for (auto& s : gtk::ask_for_permissions(state, request.label, view, bars))
    entry.signals.push_back(std::move(s));
  for (auto& s : gtk::show_capture_indicator(view, bars)) entry.signals.push_back(std::move(s));
  entry.signals.push_back(gtk::connect_bridge(view, state));
  entry.signals.push_back(gtk::connect_context_menu(view, state));
  for (auto& s : gtk::connect_print(view, state)) entry.signals.push_back(std::move(s));
  for (auto& s : gtk::add_page_status(GTK_WINDOW(window), view))
    entry.signals.push_back(std::move(s));
  for (auto& s : gtk::recover_from_crashes(view)) entry.signals.push_back(std::move(s));
  // Closing the window or quitting asks the page first.
  entry.closing = std::make_unique<gtk::CloseWatch>(state, request.label);
  for (auto& s : gtk::watch_closing(GTK_WINDOW(window), view, *entry.closing)) {
    entry.signals.push_back(std::move(s));
  }
  for (auto& s : gtk::watch_failed_loads(view, state.description->shown_name(), address)) {
    entry.signals.push_back(std::move(s));
  }
  // Once the first load is over the view has drawn a page, its own or the offline one.
  entry.signals.push_back(connect(
      view, "load-changed",
      +[](WebKitWebView*, WebKitLoadEvent event, gpointer data) {
        if (event == WEBKIT_LOAD_FINISHED) gtk::content_bin_drop_backdrop(GTK_WIDGET(data));
      },
      content));
  // A document's event listeners and native objects end with it.
  entry.signals.push_back(connect(
      view, "load-changed",
      +[](WebKitWebView* v, WebKitLoadEvent event, gpointer data) {
        const auto* st = static_cast<gtk::State*>(data);
        std::string label;
        if (event == WEBKIT_LOAD_COMMITTED && st->window_of(v, &label) != nullptr) {
          st->events->document_replaced(label);
        }
      },
      &state));
  // Forget the window when it goes; the application ends once none is left.
  entry.signals.push_back(connect(
      window, "destroy",
      +[](GtkWidget* w, gpointer data) {
        auto* st = static_cast<gtk::State*>(data);
        for (auto it = st->windows.begin(); it != st->windows.end(); ++it) {
          if (GTK_WIDGET(it->second.window) == w) {
            const std::string closed = it->first;
            it->second.signals.clear();
            it->second.sight.reset();
            st->windows.erase(it);
            gtk::closing_window_gone(*st, closed);
            st->events->window_closed(closed);
            break;
          }
        }
      },
      &state));
  // The application's menu bar is made when the window is realized.
  entry.signals.push_back(connect(
      window, "map", +[](GtkWidget* w, gpointer) { gtk::disable_empty_menus(w); }, nullptr));
  // In full screen the page has the whole screen: the menu bar goes, and comes back after.
  entry.signals.push_back(connect(
      window, "notify::fullscreened",
      +[](GtkWindow* w, GParamSpec*, gpointer) {
        gtk::show_menu_bar(w);
        if (build::kTestBuild) {
          g_printerr("full screen: %s\n", gtk_window_is_fullscreen(w) ? "on" : "off");
        }
      },
      nullptr));
  state.windows.emplace(request.label, std::move(entry));

  gtk_window_present(GTK_WINDOW(window));
  load_after_first_frame(view, address);
  return {};
}

}  // namespace gtk
}  // namespace veloran::shell

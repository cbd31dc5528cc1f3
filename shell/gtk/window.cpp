// A window with its web view on GTK 4 + WebKitGTK, as the runtime asks for one.
#include <gtk/gtk.h>
#include <webkit/webkit.h>

#include <cmath>
#include <memory>
#include <span>
#include <string>

#include "shell/gtk/bridge.hpp"
#include "shell/gtk/committed_address.hpp"
#include "shell/gtk/content_bin.hpp"
#include "shell/gtk/icon.hpp"
#include "shell/gtk/menu.hpp"
#include "shell/gtk/renderer.hpp"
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
#include "shell/page_scripts.hpp"
#include "shell/window/navigation.hpp"
#include "veloran/build_config.hpp"
#include "veloran/shell_injected.hpp"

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
  const std::string label = state->label_of(view);  // none: the runtime knows no such window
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

// The request's scripts for the engine's user content manager: all but the first, the channel,
// which the web-process extension runs itself in every top-level document with the document's
// transport (it carries the same script, built in from the same file). Fails when the first
// script is not that channel: the extension would run a channel the runtime did not ask for.
Result<std::span<const PageScript>> user_scripts(const std::vector<PageScript>& scripts) {
  if (scripts.empty() || scripts.front().name != kChannelScriptName ||
      scripts.front().source != injected::kChannel) {
    return unexpected(
        Error::platform("the window's first page script is not the channel the page bridge runs"));
  }
  return std::span<const PageScript>(scripts).subspan(1);
}

WebKitUserContentManager* content_manager_with(std::span<const PageScript> scripts) {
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

void keep(std::vector<gtk::SignalConnection>& into, std::vector<gtk::SignalConnection> more) {
  for (auto& s : more) into.push_back(std::move(s));
}

// The web view: the request's scripts in every top-level document, the engine's settings for
// this program, nothing dropped on it reaching the page.
WebKitWebView* new_web_view(const gtk::State& state, std::span<const PageScript> scripts) {
  const auto ucm = adopt(content_manager_with(scripts));
  const auto settings = adopt(webkit_settings_new());
  webkit_settings_set_enable_media_stream(settings.get(), TRUE);
  webkit_settings_set_enable_mock_capture_devices(settings.get(), build::kTestBuild);
  webkit_settings_set_enable_developer_extras(settings.get(), build::kDebugBuild);
  if (!gtk::hardware_rendering()) {
    webkit_settings_set_hardware_acceleration_policy(settings.get(),
                                                     WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  }
  auto* view = WEBKIT_WEB_VIEW(g_object_new(
      WEBKIT_TYPE_WEB_VIEW, "web-context", state.context.get(), "network-session",
      state.session.get(), "user-content-manager", ucm.get(), "settings", settings.get(), nullptr));
  GtkWidget* widget = GTK_WIDGET(view);
  gtk_widget_set_hexpand(widget, TRUE);
  gtk_widget_set_vexpand(widget, TRUE);
  swallow_drops(widget);
  return view;
}

// The installed icon, by the application's identifier, when the icon theme has it; the
// description's own pixels otherwise (a build that is not installed).
void set_icon(GtkWindow* window, const Description& description) {
  if (const char* icon =
          gtk::installed_icon(gtk_widget_get_display(GTK_WIDGET(window)), description)) {
    gtk_window_set_icon_name(window, icon);
  } else {
    gtk::set_window_icon_pixels(window, description.default_window_icon);
  }
}

// The window around `content` (the view in its bin), with the bars above it, the application
// menu's bar and keys, the view's keys and zoom, its title and icon. Its bars are the child.
GtkWindow* new_window(gtk::State& state, const WindowRequest& request, WebKitWebView* view,
                      GtkWidget* bars) {
  auto* window = GTK_WINDOW(gtk_application_window_new(state.app.get()));
  gtk::show_menu_bar(window);
  gtk_window_set_title(window, request.title.c_str());
  gtk_window_set_child(window, bars);
  g_object_set_data(G_OBJECT(window), gtk::kWebviewKey, view);
  gtk::add_menu_shortcuts(window, state.menu);
  gtk::add_view_commands(state, window, view);
  gtk::add_page_zoom(state, window, view, request.zoom);
  set_icon(window, *state.description);
  return window;
}

// What the page does that the shell answers: navigations and new windows, permission requests
// and captures, the channel, the context menu, print, the page's status, a dead web process,
// closing, failed loads, and each new document.
void watch_page(gtk::State& state, const WindowRequest& request, gtk::WindowEntry& entry,
                GtkWidget* bars) {
  WebKitWebView* view = entry.webview;
  auto& signals = entry.signals;
  signals.push_back(gtk::track_committed_address(view));
  signals.push_back(connect(view, "create", refuse_new_window, nullptr));
  signals.push_back(connect(view, "decide-policy", on_decide_policy, &state));
  // Camera, microphone and location: the workspace's camera and microphone are granted without
  // a question, anything else asked of the user; the page's captures are shown.
  keep(signals, gtk::ask_for_permissions(state, request.label, view, bars));
  keep(signals, gtk::show_capture_indicator(view, bars));
  signals.push_back(gtk::connect_bridge(view, state));
  signals.push_back(gtk::connect_context_menu(view, state));
  keep(signals, gtk::connect_print(view, state));
  keep(signals, gtk::add_page_status(entry.window, view));
  keep(signals, gtk::recover_from_crashes(state, view));
  // Closing the window or quitting asks the page first.
  entry.closing = std::make_unique<gtk::CloseWatch>(state, request.label);
  keep(signals, gtk::watch_closing(entry.window, view, *entry.closing));
  keep(signals, gtk::watch_failed_loads(state, view));
  // A document's event listeners and native objects end with it.
  signals.push_back(connect(
      view, "load-changed",
      +[](WebKitWebView* v, WebKitLoadEvent event, gpointer data) {
        const auto* st = static_cast<gtk::State*>(data);
        std::string label;
        if (event == WEBKIT_LOAD_COMMITTED && st->window_of(v, &label) != nullptr) {
          st->events->document_replaced(label);
        }
      },
      &state));
}

// The window's own life: the backdrop until the first page, whether it can be seen, its memory
// at rest, its menu bar, full screen, and its end.
void watch_window(gtk::State& state, gtk::WindowEntry& entry, GtkWidget* content) {
  GtkWindow* window = entry.window;
  auto& signals = entry.signals;
  entry.sight = std::make_unique<gtk::PageSight>(window, content, state.heap_sight.get());
  if (state.idle_trim != nullptr) signals.push_back(state.idle_trim->watch(window));
  // Once the first load is over the view has drawn a page, its own or the offline one.
  signals.push_back(connect(
      entry.webview, "load-changed",
      +[](WebKitWebView*, WebKitLoadEvent event, gpointer data) {
        if (event == WEBKIT_LOAD_FINISHED) gtk::content_bin_drop_backdrop(GTK_WIDGET(data));
      },
      content));
  // Forget the window when it goes; the application ends once none is left.
  signals.push_back(connect(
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
  signals.push_back(connect(
      window, "map", +[](GtkWidget* w, gpointer) { gtk::disable_empty_menus(w); }, nullptr));
  // In full screen the page has the whole screen: the menu bar goes, and comes back after.
  signals.push_back(connect(
      window, "notify::fullscreened",
      +[](GtkWindow* w, GParamSpec*, gpointer) {
        gtk::show_menu_bar(w);
        if (build::kTestBuild) {
          g_printerr("full screen: %s\n", gtk_window_is_fullscreen(w) ? "on" : "off");
        }
      },
      nullptr));
}

}  // namespace

namespace gtk {

Result<void> open_window(State& state, const WindowRequest& request) {
  const auto scripts = user_scripts(request.scripts);
  if (!scripts) return unexpected(scripts.error());
  WebKitWebView* view = new_web_view(state, *scripts);
  GdkRGBA page_background;
  webkit_web_view_get_background_color(view, &page_background);
  GtkWidget* content =
      content_bin_new(GTK_WIDGET(view), points(request.width), points(request.height),
                      points(request.min_width), points(request.min_height), page_background);
  GtkWidget* bars = window_bars_new(content);

  WindowEntry entry;
  entry.window = new_window(state, request, view, bars);
  entry.webview = view;
  watch_page(state, request, entry, bars);
  watch_window(state, entry, content);
  GtkWindow* window = entry.window;
  state.windows.emplace(request.label, std::move(entry));

  gtk_window_present(window);
  load_after_first_frame(view, request.address);
  return {};
}

}  // namespace gtk
}  // namespace veloran::shell

/*
 * Binds the table of view shortcuts to one window and its web view. A key the page left alone
 * reaches the window's shortcut controller, which triggers a named window action; the action's
 * handler passes its stored target to a single switch that carries out the command. The mouse's
 * buttons take a shorter path: a gesture on the view sees the press first and moves through the
 * history directly, without an action. The targets hold plain pointers to the state, window and
 * view, so these have to stay valid for as long as an action can fire.
 */
#include "shell/gtk/window/view_keys.hpp"

#include <memory>
#include <string>

#include "shell/gtk/gobject.hpp"
#include "shell/gtk/policy/keys.hpp"
#include "shell/gtk/window/find_bar.hpp"
#include "shell/gtk/window/offline.hpp"
#include "shell/gtk/window/print.hpp"
#include "shell/gtk/window/zoom.hpp"
#include "shell/window/view_keys.hpp"

namespace veloran::shell::gtk {
namespace {

// What an action needs when it fires. The pointers are borrowed; the Target itself belongs to the
// signal connection made in add_action.
struct Target {
  State* state;
  GtkWindow* window;
  WebKitWebView* view;
  ViewCommand command;
};

void run(const Target& t) {
  switch (t.command) {
    case ViewCommand::Reload:
    // Commands that differ in one detail share a call, and the comparison supplies the flag: true
    // for ReloadBypassingCache, false for Reload.
    case ViewCommand::ReloadBypassingCache:
      reload(*t.state, t.view, t.command == ViewCommand::ReloadBypassingCache);
      break;
    case ViewCommand::Back:
      webkit_web_view_go_back(t.view);
      break;
    case ViewCommand::Forward:
      webkit_web_view_go_forward(t.view);
      break;
    case ViewCommand::Print:
      print_page(*t.state, t.window, t.view);
      break;
    case ViewCommand::Find:
      find_bar_open(*t.state, t.window, t.view);
      break;
    case ViewCommand::FindNext:
    case ViewCommand::FindPrevious:
      find_bar_step(*t.state, t.window, t.view, t.command == ViewCommand::FindNext);
      break;
    case ViewCommand::ZoomIn:
    case ViewCommand::ZoomOut:
    case ViewCommand::ZoomReset:
      zoom_page(t.view, t.command);
      break;
  }
}

void activate(GSimpleAction*, GVariant*, gpointer data) { run(*static_cast<Target*>(data)); }

void add_action(State& state, GtkWindow* window, WebKitWebView* view, ViewCommand command) {
  const std::string name(view_command_name(command));
  // Several shortcuts may name one command. The first creates the action and later ones reuse it;
  // adding it again would replace the action under that name.
  if (g_action_map_lookup_action(G_ACTION_MAP(window), name.c_str()) != nullptr) return;
  const auto action = adopt(g_simple_action_new(name.c_str(), nullptr));
  // The connection owns the Target: the closure's destroy callback deletes it when the action goes
  // away, so release() hands it over here.
  g_signal_connect_data(
      action.get(), "activate", G_CALLBACK(activate),
      std::make_unique<Target>(Target{&state, window, view, command}).release(),
      [](gpointer p, GClosure*) { std::default_delete<Target>{}(static_cast<Target*>(p)); },
      GConnectFlags{});
  // The window takes its own reference, which keeps the action alive after `action` drops the one
  // held here.
  g_action_map_add_action(G_ACTION_MAP(window), G_ACTION(action.get()));
}

// The mouse's back and forward buttons, before the page: the engine does not hand them on.
void mouse_pressed(GtkGestureClick* gesture, int, double, double, gpointer data) {
  auto* view = static_cast<WebKitWebView*>(data);
  const unsigned button = gtk_gesture_single_get_current_button(GTK_GESTURE_SINGLE(gesture));
  const auto command = mouse_command(policy::mouse_button(button));
  // A button without a command leaves before the claim below, so ordinary clicks still reach the
  // page.
  if (!command) return;
  if (*command == ViewCommand::Back) {
    webkit_web_view_go_back(view);
  } else {
    webkit_web_view_go_forward(view);
  }
  // Claiming the press keeps other gestures from acting on it as well.
  gtk_gesture_set_state(GTK_GESTURE(gesture), GTK_EVENT_SEQUENCE_CLAIMED);
}

}  // namespace

void add_view_commands(State& state, GtkWindow* window, WebKitWebView* view) {
  // Keys the page did not handle bubble up from the web view to the window (as the menu's do).
  GtkEventController* after_page = gtk_shortcut_controller_new();
  gtk_event_controller_set_propagation_phase(after_page, GTK_PHASE_BUBBLE);
  for (const ViewShortcut& shortcut : view_shortcuts(Desktop::Linux)) {
    const std::string accel = policy::accelerator(shortcut.accelerator);
    GtkShortcutTrigger* trigger = gtk_shortcut_trigger_parse_string(accel.c_str());
    // A key GTK cannot parse is skipped before its action is made; the other rows are still bound.
    if (trigger == nullptr) continue;
    add_action(state, window, view, shortcut.command);
    // The action is registered under its bare name, while a shortcut finds it through the window's
    // "win" group: "reload" becomes "win.reload".
    const std::string detailed = "win." + std::string(view_command_name(shortcut.command));
    gtk_shortcut_controller_add_shortcut(
        GTK_SHORTCUT_CONTROLLER(after_page),
        gtk_shortcut_new(trigger, gtk_named_action_new(detailed.c_str())));
  }
  gtk_widget_add_controller(GTK_WIDGET(window), after_page);

  GtkGesture* buttons = gtk_gesture_click_new();
  // 0 listens to every button; by default the gesture would report only the primary one.
  gtk_gesture_single_set_button(GTK_GESTURE_SINGLE(buttons), 0);
  gtk_event_controller_set_propagation_phase(GTK_EVENT_CONTROLLER(buttons), GTK_PHASE_CAPTURE);
  g_signal_connect(buttons, "pressed", G_CALLBACK(mouse_pressed), view);
  gtk_widget_add_controller(GTK_WIDGET(view), GTK_EVENT_CONTROLLER(buttons));
}

}  // namespace veloran::shell::gtk

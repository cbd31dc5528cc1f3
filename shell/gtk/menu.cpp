/*
 * Turns the shell's menu model into GIO actions and a GMenu tree on the application, and carries
 * out the items chosen. install_menu registers an application action for each action name and
 * points the menu entries at it; add_menu_shortcuts lets a window's keys activate the same
 * actions, so a click and a key both end in `activate`. Actions work on the window that is active
 * when they fire, and the Edit ones find its web view through the window's object data. The
 * remaining functions keep the visible menu bar in step with full screen, with a window's own bar
 * and with menus that have no items.
 */
#include "shell/gtk/menu.hpp"

#include <webkit/webkit.h>

#include <string>

#include "shell/gtk/gobject.hpp"
#include "shell/gtk/icon.hpp"
#include "shell/gtk/policy/keys.hpp"
#include "shell/gtk/window/closing.hpp"

namespace veloran::shell::gtk {

const char* action_name(MenuAction action) {
  switch (action) {
    case MenuAction::About:
      return "about";
    case MenuAction::Services:
      return "services";
    case MenuAction::Hide:
      return "hide";
    case MenuAction::HideOthers:
      return "hide-others";
    case MenuAction::Quit:
      return "quit";
    case MenuAction::CloseWindow:
      return "close-window";
    case MenuAction::Undo:
      return "undo";
    case MenuAction::Redo:
      return "redo";
    case MenuAction::Cut:
      return "cut";
    case MenuAction::Copy:
      return "copy";
    case MenuAction::Paste:
      return "paste";
    case MenuAction::SelectAll:
      return "select-all";
    case MenuAction::ToggleFullscreen:
      return "toggle-fullscreen";
    case MenuAction::Minimize:
      return "minimize";
    case MenuAction::Zoom:
      return "zoom";
  }
  // Reached only by a value with no case above, so callers get a valid string in any event.
  return "about";
}

namespace {

// The user data of one action's "activate" handler. The signal connection owns it and deletes it
// when the handler goes; `state` is only borrowed.
struct ActionContext {
  State* state;
  MenuAction action;
};

// Null when no window is active, or when the active one has no web view stored under the key.
// `edit` then drops the command without a word.
WebKitWebView* active_webview(GtkApplication* app) {
  GtkWindow* window = gtk_application_get_active_window(app);
  if (window == nullptr) return nullptr;
  return static_cast<WebKitWebView*>(g_object_get_data(G_OBJECT(window), kWebviewKey));
}

void edit(GtkApplication* app, const char* command) {
  if (WebKitWebView* view = active_webview(app)) {
    webkit_web_view_execute_editing_command(view, command);
  }
}

void show_about(GtkApplication* app, const Description& d) {
  GtkWidget* about = gtk_about_dialog_new();
  auto* dialog = GTK_ABOUT_DIALOG(about);
  gtk_about_dialog_set_program_name(dialog, d.package.name.c_str());
  gtk_about_dialog_set_version(dialog, d.package.version.to_string().c_str());
  if (d.packaging.copyright) gtk_about_dialog_set_copyright(dialog, d.packaging.copyright->c_str());
  if (d.packaging.publisher) {
    // GTK reads the authors up to the null entry and copies them, so a local array is enough.
    const char* authors[] = {d.packaging.publisher->c_str(), nullptr};
    gtk_about_dialog_set_authors(dialog, authors);
  }
  // The themed name comes first, since GTK can then pick a size itself. If the theme lacks it and
  // the pixels do not fill their size, texture_of returns null and no logo is set.
  if (const char* icon = installed_icon(gtk_widget_get_display(about), d)) {
    gtk_about_dialog_set_logo_icon_name(dialog, icon);
  } else if (const auto logo = texture_of(d.default_window_icon)) {
    gtk_about_dialog_set_logo(dialog, GDK_PAINTABLE(logo.get()));
  }
  // With an active window the dialog stays above it; with none, it is presented on its own.
  if (GtkWindow* parent = gtk_application_get_active_window(app)) {
    gtk_window_set_transient_for(GTK_WINDOW(about), parent);
  }
  gtk_window_set_modal(GTK_WINDOW(about), TRUE);
  gtk_window_present(GTK_WINDOW(about));
}

void activate(GSimpleAction*, GVariant*, gpointer data) {
  const auto* ctx = static_cast<const ActionContext*>(data);
  GtkApplication* app = ctx->state->app.get();
  // Looked up at each activation, not when the menu is built. It can be null, which is why the
  // window cases below test it first.
  GtkWindow* window = gtk_application_get_active_window(app);
  switch (ctx->action) {
    case MenuAction::About:
      show_about(app, *ctx->state->description);
      break;
    case MenuAction::Services:
    case MenuAction::HideOthers:
      break;  // not offered on this desktop
    case MenuAction::Hide:
      // Linux desktops cannot hide an application; minimising all its windows comes closest.
      for (GList* l = gtk_application_get_windows(app); l != nullptr; l = l->next) {
        gtk_window_minimize(GTK_WINDOW(l->data));
      }
      break;
    case MenuAction::Quit:
      quit(*ctx->state);  // asks the pages first
      break;
    case MenuAction::CloseWindow:
      if (window != nullptr) gtk_window_close(window);  // asks the page first
      break;
    case MenuAction::Undo:
      edit(app, WEBKIT_EDITING_COMMAND_UNDO);
      break;
    case MenuAction::Redo:
      edit(app, WEBKIT_EDITING_COMMAND_REDO);
      break;
    case MenuAction::Cut:
      edit(app, WEBKIT_EDITING_COMMAND_CUT);
      break;
    case MenuAction::Copy:
      edit(app, WEBKIT_EDITING_COMMAND_COPY);
      break;
    case MenuAction::Paste:
      edit(app, WEBKIT_EDITING_COMMAND_PASTE);
      break;
    case MenuAction::SelectAll:
      edit(app, WEBKIT_EDITING_COMMAND_SELECT_ALL);
      break;
    case MenuAction::ToggleFullscreen:
      if (window != nullptr) {
        // The toggles ask the window for its present state instead of keeping a flag, so a change
        // made through the window manager is not missed. The same goes for Zoom below.
        if (gtk_window_is_fullscreen(window)) {
          gtk_window_unfullscreen(window);
        } else {
          gtk_window_fullscreen(window);
        }
      }
      break;
    case MenuAction::Minimize:
      if (window != nullptr) gtk_window_minimize(window);
      break;
    case MenuAction::Zoom:
      if (window != nullptr) {
        if (gtk_window_is_maximized(window)) {
          gtk_window_unmaximize(window);
        } else {
          gtk_window_maximize(window);
        }
      }
      break;
  }
}

// GtkApplication exposes its actions to widgets under the "app" group, so Quit becomes "app.quit".
// Menu entries and shortcuts must both use this form, while the action itself is registered as
// plain "quit".
std::string detailed_name(MenuAction action) { return std::string("app.") + action_name(action); }

void add_action(State& state, const MenuItem& item) {
  GtkApplication* app = state.app.get();
  const char* name = action_name(item.action);
  // Items that share an action share one registration: the first adds it and later ones stop here,
  // before a second context is allocated.
  if (g_action_map_lookup_action(G_ACTION_MAP(app), name) != nullptr) return;
  const auto action = adopt(g_simple_action_new(name, nullptr));
  auto ctx = std::make_unique<ActionContext>(ActionContext{&state, item.action});
  // Ownership passes to the signal connection: `release` gives up the pointer, and the closure's
  // destroy function below deletes it.
  g_signal_connect_data(
      action.get(), "activate", G_CALLBACK(activate), ctx.release(),
      [](gpointer p, GClosure*) {
        std::default_delete<ActionContext>{}(static_cast<ActionContext*>(p));
      },
      GConnectFlags{});
  // The action map takes its own reference, so `action` may let go of its own at the end of the
  // scope.
  g_action_map_add_action(G_ACTION_MAP(app), G_ACTION(action.get()));
}

// Whether the window's page can have its say on a key. The engine holds the keys of a busy page
// until it answers again, and drops every key while the page has no web process.
gboolean act_for_silent_page(GtkWidget* window, GVariant*, gpointer detailed) {
  // Runs in the capture phase, ahead of the web view. FALSE lets the key travel on; TRUE from the
  // activation ends its journey, so the page does not get it as well and the bubble-phase shortcut
  // does not act a second time.
  auto* view = static_cast<WebKitWebView*>(g_object_get_data(G_OBJECT(window), kWebviewKey));
  if (page_answers(view)) return FALSE;  // the key goes on to the page
  return gtk_widget_activate_action(window, static_cast<const char*>(detailed), nullptr);
}

}  // namespace

DesktopMenuTraits linux_menu_traits() { return menu_traits(Desktop::Linux); }

void install_menu(State& state) {
  GtkApplication* app = state.app.get();
  const auto bar = adopt(g_menu_new());
  for (const Submenu& submenu : state.menu) {
    const auto sub = adopt(g_menu_new());
    // Items gather here until a separator or the end of the submenu closes the section. For A,
    // separator, separator, B: the first separator appends [A], the second finds an empty section
    // and adds nothing, and the end appends [B]. Leading and trailing separators vanish in the
    // same way.
    auto section = adopt(g_menu_new());
    for (const MenuItem& item : submenu.items) {
      if (item.separator) {
        if (g_menu_model_get_n_items(G_MENU_MODEL(section.get())) > 0) {
          g_menu_append_section(sub.get(), nullptr, G_MENU_MODEL(section.get()));
          // A new model is needed, because `sub` still refers to the one just appended and further
          // items would show up in the earlier section.
          section = adopt(g_menu_new());
        }
        continue;
      }
      add_action(state, item);
      const auto entry = adopt(g_menu_item_new(policy::underscore_mnemonic(item.title).c_str(),
                                               detailed_name(item.action).c_str()));
      // Shown next to the item; the key itself goes through the window (add_menu_shortcuts).
      if (const std::string accel = policy::accelerator(item.accelerator); !accel.empty()) {
        g_menu_item_set_attribute(entry.get(), "accel", "s", accel.c_str());
      }
      g_menu_append_item(section.get(), entry.get());
    }
    // Closes the last section, which no separator has ended. A submenu without items gets no
    // section at all, and is_empty_menu then reports it as empty.
    if (g_menu_model_get_n_items(G_MENU_MODEL(section.get())) > 0) {
      g_menu_append_section(sub.get(), nullptr, G_MENU_MODEL(section.get()));
    }
    g_menu_append_submenu(bar.get(), policy::underscore_mnemonic(submenu.title).c_str(),
                          G_MENU_MODEL(sub.get()));
  }
  gtk_application_set_menubar(app, G_MENU_MODEL(bar.get()));
}

namespace {

// Sections are only grouping, so they are searched in turn; an entry without a section link is a
// real item and settles the answer. No entries, or only sections that are themselves empty, count
// as empty.
bool is_empty_menu(GMenuModel* model) {
  const int n = g_menu_model_get_n_items(model);
  for (int i = 0; i < n; ++i) {
    // The link comes back as a new reference or null, and `adopt` releases it on each pass.
    const auto section = adopt(g_menu_model_get_item_link(model, i, G_MENU_LINK_SECTION));
    if (section == nullptr || !is_empty_menu(section.get())) return false;
  }
  return true;
}

}  // namespace

// Descends until `widget` is itself a menu bar; its children are then the entries, and the walk
// goes no deeper than their popovers.
void disable_empty_menus(GtkWidget* widget) {
  for (GtkWidget* c = gtk_widget_get_first_child(widget); c != nullptr;
       c = gtk_widget_get_next_sibling(c)) {
    if (!GTK_IS_POPOVER_MENU_BAR(widget)) {
      disable_empty_menus(c);
      continue;
    }
    // An entry of the bar: its title, and the popover with its menu.
    for (GtkWidget* p = gtk_widget_get_first_child(c); p != nullptr;
         p = gtk_widget_get_next_sibling(p)) {
      if (!GTK_IS_POPOVER_MENU(p)) continue;
      GMenuModel* model = gtk_popover_menu_get_menu_model(GTK_POPOVER_MENU(p));
      // Set in both directions, so an entry greyed out earlier comes back once its menu has items.
      // A popover without a model counts as empty.
      gtk_widget_set_sensitive(c, model != nullptr && !is_empty_menu(model));
    }
  }
}

void show_menu_bar(GtkWindow* window) {
  auto* own = static_cast<GtkWidget*>(g_object_get_data(G_OBJECT(window), kWindowMenuBarKey));
  // One value decides for both bars, and both are updated on each call. So at most one of them
  // shows, and switching to one hides the other.
  const WindowMenuBar shown = window_menu_bar(gtk_window_is_fullscreen(window), own != nullptr);
  gtk_application_window_set_show_menubar(GTK_APPLICATION_WINDOW(window),
                                          shown == WindowMenuBar::Application);
  if (own != nullptr) gtk_widget_set_visible(own, shown == WindowMenuBar::Own);
  // The application's menu bar is made anew each time it shows.
  disable_empty_menus(GTK_WIDGET(window));
}

void add_menu_shortcuts(GtkWindow* window, const std::vector<Submenu>& menu) {
  // The web view takes every key it is given and sends it to its page. A key the page did not
  // handle (not cancelled, no editing command of the engine's) is dispatched once more, past the
  // web view this time, and bubbles up to the window: only those reach `after_page`.
  GtkEventController* after_page = gtk_shortcut_controller_new();
  gtk_event_controller_set_propagation_phase(after_page, GTK_PHASE_BUBBLE);
  // Sees every key before the web view does and lets it pass while the page answers.
  GtkEventController* silent_page = gtk_shortcut_controller_new();
  gtk_event_controller_set_propagation_phase(silent_page, GTK_PHASE_CAPTURE);
  for (const MenuShortcut& shortcut : menu_shortcuts(menu)) {
    const std::string accel = policy::accelerator(shortcut.accelerator);
    // Null for text GTK cannot read as a trigger; that shortcut is left out and the others are
    // still added.
    GtkShortcutTrigger* trigger = gtk_shortcut_trigger_parse_string(accel.c_str());
    if (trigger == nullptr) continue;
    const std::string detailed = detailed_name(shortcut.action);
    if (shortcut.acts_for_silent_page) {
      // gtk_shortcut_new takes over the trigger it is given. This shortcut gets an extra reference
      // and the one below uses up the original, so the order and the count must stay matched. The
      // copied action name belongs to the callback action, which frees it.
      gtk_shortcut_controller_add_shortcut(
          GTK_SHORTCUT_CONTROLLER(silent_page),
          gtk_shortcut_new(
              GTK_SHORTCUT_TRIGGER(g_object_ref(trigger)),
              gtk_callback_action_new(act_for_silent_page, g_strdup(detailed.c_str()), g_free)));
    }
    gtk_shortcut_controller_add_shortcut(
        GTK_SHORTCUT_CONTROLLER(after_page),
        gtk_shortcut_new(trigger, gtk_named_action_new(detailed.c_str())));
  }
  // The window takes ownership of both controllers, so nothing is released here.
  gtk_widget_add_controller(GTK_WIDGET(window), silent_page);
  gtk_widget_add_controller(GTK_WIDGET(window), after_page);
}

}  // namespace veloran::shell::gtk

// Page menus on GTK: popups as popover menus over the web view, menu bars from menu models, and
// the user's choices handed back to the menu service. Menu bars are rebuilt once per turn of the
// main loop, however many changes a page makes in it. Accelerators are shown beside the items;
// the keys themselves reach the page first, as every key does, and the page acts on them.
#include <gtk/gtk.h>
#include <webkit/webkit.h>

#include <algorithm>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "shell/gtk/icon.hpp"
#include "shell/gtk/menu.hpp"
#include "shell/gtk/policy/keys.hpp"
#include "shell/gtk/policy/menu_roles.hpp"
#include "shell/gtk/services/builtin_services.hpp"

namespace veloran::shell::gtk {
namespace {

using builtin::MenuView;
using builtin::Rid;
using Entry = MenuView::Entry;

constexpr std::string_view kPageAction = "page-";  // followed by the item's id
// A window carries its box and its menu bar as object data under these keys. The data are bare
// pointers that keep neither widget alive.
constexpr const char* kMenuBox = "veloran-page-menu-box";
constexpr const char* kMenuBar = kWindowMenuBarKey;

std::string action_of(Rid rid) { return std::string(kPageAction) + std::to_string(rid); }

// The inverse of action_of: page-42 gives 42, while page- and page-4x give nothing. The digit test
// matters because stoll alone would read 4x as 4.
std::optional<Rid> rid_of(std::string_view action) {
  if (!action.starts_with(kPageAction)) return std::nullopt;
  const std::string digits(action.substr(kPageAction.size()));
  if (digits.empty() || !std::all_of(digits.begin(), digits.end(), ::isdigit)) return std::nullopt;
  return std::stoll(digits);
}

// Appends `entries` to `menu`, separators making sections; page items act in `group`.
void fill(GMenu* menu, const std::vector<Entry>& entries, const std::string& group) {
  auto section = adopt(g_menu_new());
  // Ends the current section and opens a new one. Empty sections are skipped, so stray separators
  // leave no trace: separator, A, separator, separator, B becomes two sections, one with A and one
  // with B. The parent menu holds its own reference to an appended section, so replacing the
  // pointer is fine.
  const auto flush = [&] {
    if (g_menu_model_get_n_items(G_MENU_MODEL(section.get())) == 0) return;
    g_menu_append_section(menu, nullptr, G_MENU_MODEL(section.get()));
    section = adopt(g_menu_new());
  };
  for (const Entry& e : entries) {
    GObjectPtr<GMenuItem> item;
    switch (e.type) {
      case Entry::Type::Separator:
        flush();
        continue;
      case Entry::Type::Submenu: {
        const auto sub = adopt(g_menu_new());
        fill(sub.get(), e.items, group);
        item = adopt(g_menu_item_new_submenu(policy::underscore_mnemonic(e.label).c_str(),
                                             G_MENU_MODEL(sub.get())));
        break;
      }
      case Entry::Type::Standard:
        // Standard entries name an application action whatever `group` is, so they work the same
        // in a popup. add_actions creates nothing for them; the application must provide these
        // actions itself.
        item = adopt(g_menu_item_new(policy::underscore_mnemonic(e.label).c_str(),
                                     (std::string("app.") + action_name(e.action)).c_str()));
        break;
      case Entry::Type::Item:
      case Entry::Type::Check:
        // Item 7 becomes popup.page-7 in a popup and app.page-7 in a menu bar. The name must match
        // what add_actions registers, or GTK shows the item as disabled.
        item = adopt(g_menu_item_new(policy::underscore_mnemonic(e.label).c_str(),
                                     (group + "." + action_of(e.rid)).c_str()));
        break;
    }
    if (const std::string accel = policy::accelerator(e.accelerator); !accel.empty()) {
      g_menu_item_set_attribute(item.get(), "accel", "s", accel.c_str());
    }
    if (e.icon) {
      // An icon that yields no texture is left out, and the item keeps its label.
      if (const auto texture = texture_of(*e.icon)) {
        g_menu_item_set_icon(item.get(), G_ICON(texture.get()));
      }
    }
    g_menu_append_item(section.get(), item.get());
  }
  flush();
}

GObjectPtr<GMenu> model_of(const MenuView& view, const std::string& group) {
  auto menu = adopt(g_menu_new());
  fill(menu.get(), view.items, group);
  return menu;
}

// Where the pointer is over `view`, in its coordinates, inside it.
graphene_point_t pointer_over(GtkWidget* view, GtkWindow* window) {
  // The zeros remain if the window has no surface or the seat no pointer; popup then clamps the
  // resulting point to the view.
  double sx = 0, sy = 0, nx = 0, ny = 0;
  GdkSurface* surface = gtk_native_get_surface(GTK_NATIVE(window));
  GdkDevice* pointer =
      gdk_seat_get_pointer(gdk_display_get_default_seat(gtk_widget_get_display(view)));
  if (surface != nullptr && pointer != nullptr) {
    gdk_surface_get_device_position(surface, pointer, &sx, &sy, nullptr);
  }
  // Device positions count from the surface's corner, which can lie outside the window widget
  // where the window draws its own shadow. With a pointer at 126 and an offset of 26, the position
  // in the window is 100.
  gtk_native_get_surface_transform(GTK_NATIVE(window), &nx, &ny);
  const graphene_point_t in_window{static_cast<float>(sx - nx), static_cast<float>(sy - ny)};
  graphene_point_t at{0, 0};
  if (!gtk_widget_compute_point(GTK_WIDGET(window), view, &in_window, &at)) at = {0, 0};
  return at;
}

// Popups are built at once, with actions of their own. Menu bar changes are only stored as copies
// and scheduled; apply then does the GTK work from the main loop, so the caller's MenuView need
// not outlive the call.
class GtkMenus final : public builtin::MenuDesktop {
 public:
  GtkMenus(State& state, std::function<void(Rid)> activate)
      : state_(state), activate_(std::move(activate)) {}
  ~GtkMenus() override {
    // The idle source holds a bare `this` and must not fire once the object is gone.
    if (idle_ != 0) g_source_remove(idle_);
    close_popup();
  }

  veloran::Result<void, std::string> popup(const std::string& window_label, const MenuView& menu,
                                           std::optional<Point> at) override {
    const auto window = state_.windows.find(window_label);
    if (window == state_.windows.end()) return unexpected("window not found: " + window_label);
    GtkWidget* view = GTK_WIDGET(window->second.webview);
    if (!gtk_widget_get_mapped(view)) return unexpected("window " + window_label + " is not shown");
    // Comes after both checks, so a refused call leaves an open popup as it was.
    close_popup();

    const auto model = model_of(menu, "popup");
    GtkWidget* popover = gtk_popover_menu_new_from_model(G_MENU_MODEL(model.get()));
    const auto actions = adopt(g_simple_action_group_new());
    // Filled because add_actions asks for it, but not needed: these actions go away with the
    // popover's group, whereas those in the application are removed by name.
    std::vector<std::string> names;
    add_actions(G_ACTION_MAP(actions.get()), menu.items, names);
    gtk_widget_insert_action_group(popover, "popup", G_ACTION_GROUP(actions.get()));
    // GTK 4 leaves it to the caller to parent a popover and to unparent it again, which
    // close_popup does.
    gtk_widget_set_parent(popover, view);
    gtk_popover_set_has_arrow(GTK_POPOVER(popover), FALSE);
    gtk_popover_set_position(GTK_POPOVER(popover), GTK_POS_BOTTOM);
    // Together with the missing arrow this puts the menu's edge at the point instead of centring
    // the menu on it.
    gtk_widget_set_halign(popover, GTK_ALIGN_START);
    graphene_point_t p = at ? graphene_point_t{static_cast<float>(at->x), static_cast<float>(at->y)}
                            : pointer_over(view, window->second.window);
    // A page may name a point outside the view: in a view 800 wide, 900 becomes 800 and -5 becomes
    // 0.
    p.x = std::clamp(p.x, 0.0f, static_cast<float>(gtk_widget_get_width(view)));
    p.y = std::clamp(p.y, 0.0f, static_cast<float>(gtk_widget_get_height(view)));
    const GdkRectangle point{static_cast<int>(p.x), static_cast<int>(p.y), 1, 1};
    gtk_popover_set_pointing_to(GTK_POPOVER(popover), &point);
    popover_ = popover;
    // Sets the member to null if the popover is destroyed some other way, so close_popup does not
    // touch a dead widget.
    g_object_add_weak_pointer(G_OBJECT(popover_), reinterpret_cast<gpointer*>(&popover_));
    gtk_popover_popup(GTK_POPOVER(popover));
    return {};
  }

  void close_popup() override {
    if (popover_ == nullptr) return;
    GtkWidget* popover = popover_;
    // The member is cleared before the popover is popped down, since that emits signals: a nested
    // close_popup then finds null and returns. The weak pointer has to be removed while the object
    // is still known to be alive.
    g_object_remove_weak_pointer(G_OBJECT(popover_), reinterpret_cast<gpointer*>(&popover_));
    popover_ = nullptr;
    gtk_popover_popdown(GTK_POPOVER(popover));
    gtk_widget_unparent(popover);
  }

  void set_app_menu(const MenuView* menu) override {
    app_menu_ = menu != nullptr ? std::optional<MenuView>(*menu) : std::nullopt;
    // The flag is needed because an empty app_menu_ means both that no menu was ever set and that
    // one was just taken away.
    app_menu_changed_ = true;
    schedule();
  }

  veloran::Result<void, std::string> set_window_menu(const std::string& window_label,
                                                     const MenuView* menu) override {
    const auto window = state_.windows.find(window_label);
    if (window == state_.windows.end()) return unexpected("window not found: " + window_label);
    // An empty value is a pending request to remove the window's own bar; apply erases the entry
    // once that is done. No entry at all means there is nothing to do.
    window_menus_[window_label] = menu != nullptr ? std::optional<MenuView>(*menu) : std::nullopt;
    // A label may be queued twice. apply uses the latest menu each time and skips the label if its
    // entry is already gone.
    changed_windows_.push_back(window_label);
    schedule();
    return {};
  }

  // Linux desktops have neither an application-wide Help menu nor a Window menu.
  veloran::Result<void, std::string> set_submenu_role(const MenuView*,
                                                      builtin::SubmenuRole role) override {
    return unexpected(
        policy::no_submenu_role(role == builtin::SubmenuRole::Help ? "Help" : "Window"));
  }

 private:
  void schedule() {
    if (idle_ != 0) return;
    idle_ = g_idle_add(
        +[](gpointer self) {
          static_cast<GtkMenus*>(self)->apply();
          return G_SOURCE_REMOVE;
        },
        this);
  }

  // Passes on the id alone. With a handler connected, GSimpleAction does not toggle a check item
  // by itself, so its mark stays as the menu service last gave it.
  static void on_activate(GSimpleAction* action, GVariant*, gpointer self) {
    if (const auto rid = rid_of(g_action_get_name(G_ACTION(action)))) {
      static_cast<GtkMenus*>(self)->activate_(*rid);
    }
  }

  void add_actions(GActionMap* map, const std::vector<Entry>& entries,
                   std::vector<std::string>& names) {
    for (const Entry& e : entries) {
      // Nested items go into the same flat map, matching fill, which uses one group at every
      // depth.
      if (e.type == Entry::Type::Submenu) add_actions(map, e.items, names);
      if (e.type != Entry::Type::Item && e.type != Entry::Type::Check) continue;
      const std::string name = action_of(e.rid);
      const auto action = adopt(e.type == Entry::Type::Check
                                    ? g_simple_action_new_stateful(name.c_str(), nullptr,
                                                                   g_variant_new_boolean(e.checked))
                                    : g_simple_action_new(name.c_str(), nullptr));
      g_simple_action_set_enabled(action.get(), e.enabled);
      g_signal_connect(action.get(), "activate", G_CALLBACK(on_activate), this);
      // Adding a name again replaces the earlier action, so an item found in two menus shares one.
      // Its name is then listed twice, and removing it a second time does nothing.
      g_action_map_add_action(map, G_ACTION(action.get()));
      names.push_back(name);
    }
  }

  void apply() {
    // The source ends when this returns, so its id is forgotten: later changes can schedule again,
    // and the destructor does not remove a source that no longer exists.
    idle_ = 0;
    GtkApplication* app = state_.app.get();
    // The page items' actions live in the application, where every window's menu bar finds them.
    for (const std::string& name : app_actions_) {
      // Everything is taken out and built again, so dropped items lose their actions and the
      // others get their current enabled and checked state.
      g_action_map_remove_action(G_ACTION_MAP(app), name.c_str());
    }
    app_actions_.clear();
    std::vector<const MenuView*> shown;
    if (app_menu_) shown.push_back(&*app_menu_);
    for (const auto& [label, menu] : window_menus_) {
      if (menu) shown.push_back(&*menu);
    }
    for (const MenuView* menu : shown) {
      // Registered before the new models are set, so their items find their actions when they
      // first appear.
      add_actions(G_ACTION_MAP(app), menu->items, app_actions_);
    }

    if (app_menu_changed_) {
      app_menu_changed_ = false;
      // Saved once, before the first replacement. The application may have had no menu bar, so a
      // null pointer could not tell whether it was saved.
      if (!default_bar_saved_) {
        default_bar_ = retain(gtk_application_get_menubar(app));
        default_bar_saved_ = true;
      }
      if (app_menu_) {
        gtk_application_set_menubar(app, G_MENU_MODEL(model_of(*app_menu_, "app").get()));
      } else {
        gtk_application_set_menubar(app, default_bar_.get());
      }
      for (const auto& [label, window] : state_.windows) {
        disable_empty_menus(GTK_WIDGET(window.window));
      }
    }
    // The list is emptied before the walk, so a label queued meanwhile lands in a fresh list
    // instead of changing this one.
    for (const std::string& label : std::exchange(changed_windows_, {})) {
      const auto menu = window_menus_.find(label);
      const auto window = state_.windows.find(label);
      // The window may have closed since the change was requested; its stored menu is then
      // dropped.
      if (window == state_.windows.end() ||
          gtk_widget_in_destruction(GTK_WIDGET(window->second.window))) {
        if (menu != window_menus_.end()) window_menus_.erase(menu);
        continue;
      }
      if (menu == window_menus_.end()) continue;
      show_window_menu(window->second.window, menu->second ? &*menu->second : nullptr);
      if (!menu->second) window_menus_.erase(menu);
    }
  }

  // A window of its own menu bar stops showing the application's and shows `menu` above its
  // content; without `menu` it goes back to the application's.
  static void show_window_menu(GtkWindow* window, const MenuView* menu) {
    auto* box = static_cast<GtkWidget*>(g_object_get_data(G_OBJECT(window), kMenuBox));
    auto* bar = static_cast<GtkWidget*>(g_object_get_data(G_OBJECT(window), kMenuBar));
    if (menu == nullptr) {
      // A bar is only ever created inside the box, so `box` is set whenever `bar` is. The box
      // itself stays, which saves moving the content again.
      if (bar != nullptr) gtk_box_remove(GTK_BOX(box), bar);
      g_object_set_data(G_OBJECT(window), kMenuBar, nullptr);
      show_menu_bar(window);
      return;
    }
    if (box == nullptr) {
      // The content moves into a box once, below where the menu bar goes.
      GtkWidget* content = gtk_window_get_child(window);
      // Taking the content out of the window drops the window's reference; this one keeps the
      // widget alive until the box holds it.
      g_object_ref(content);
      gtk_window_set_child(window, nullptr);
      box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
      gtk_box_append(GTK_BOX(box), content);
      g_object_unref(content);
      gtk_window_set_child(window, box);
      g_object_set_data(G_OBJECT(window), kMenuBox, box);
    }
    const auto model = model_of(*menu, "app");
    if (bar == nullptr) {
      bar = gtk_popover_menu_bar_new_from_model(G_MENU_MODEL(model.get()));
      gtk_box_prepend(GTK_BOX(box), bar);
      g_object_set_data(G_OBJECT(window), kMenuBar, bar);
    } else {
      // The bar already in place gets the new model and keeps its position in the box.
      gtk_popover_menu_bar_set_menu_model(GTK_POPOVER_MENU_BAR(bar), G_MENU_MODEL(model.get()));
    }
    show_menu_bar(window);
  }

  State& state_;
  std::function<void(Rid)> activate_;
  GtkWidget* popover_ = nullptr;  // the last popup, until the next one or its menu goes
  guint idle_ = 0;
  std::optional<MenuView> app_menu_;
  bool app_menu_changed_ = false;
  GObjectPtr<GMenuModel> default_bar_;
  bool default_bar_saved_ = false;
  std::map<std::string, std::optional<MenuView>, std::less<>> window_menus_;
  std::vector<std::string> changed_windows_;
  std::vector<std::string> app_actions_;
};

}  // namespace

std::unique_ptr<builtin::MenuDesktop> make_menu_desktop(
    State& state, std::function<void(builtin::Rid)> activate) {
  return std::make_unique<GtkMenus>(state, std::move(activate));
}

}  // namespace veloran::shell::gtk

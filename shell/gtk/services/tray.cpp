// Tray icons on the session bus: each page tray icon is a StatusNotifierItem (its own bus
// connection, registered with the desktop's watcher) with its menu exported beside it as a
// dbusmenu. What the desktop reports of the user's clicks goes back to the tray service, menu
// choices to the menu service, or, for a standard item, to the application's action.
#include <gio/gio.h>
#include <gtk/gtk.h>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "shell/builtin/tray.hpp"
#include "shell/gtk/icon.hpp"
#include "shell/gtk/menu.hpp"
#include "shell/gtk/policy/tray_menu.hpp"
#include "shell/gtk/services/builtin_services.hpp"
#include "shell/gtk/services/dbusmenu.hpp"
#include "shell/gtk/services/status_notifier_item.hpp"

namespace veloran::shell::gtk {
namespace {

using builtin::MenuView;
using builtin::Rid;
using builtin::TrayView;
using Entry = MenuView::Entry;

// The session bus's address as the environment gives it; never one that would have to be
// started (GLib's fallback runs a helper program for that).
std::optional<std::string> session_bus_address() {
  if (const char* address = g_getenv("DBUS_SESSION_BUS_ADDRESS"); address != nullptr && *address) {
    return std::string(address);
  }
  const std::string socket = std::string(g_get_user_runtime_dir()) + "/bus";
  if (g_file_test(socket.c_str(), G_FILE_TEST_EXISTS)) {
    return "unix:path=" + std::string(GCharPtr(g_dbus_address_escape_value(socket.c_str())).get());
  }
  return std::nullopt;
}

// `image` as PNG data, the form dbusmenu takes item icons in; empty when it cannot be encoded.
std::vector<std::uint8_t> png(const builtin::Image& image) {
  const auto texture = texture_of(image);
  if (!texture) return {};
  const GBytesPtr bytes(gdk_texture_save_to_png_bytes(texture.get()));
  gsize size = 0;
  const auto* data = static_cast<const std::uint8_t*>(g_bytes_get_data(bytes.get(), &size));
  return {data, data + size};
}

class GtkTrays final : public builtin::TrayDesktop {
 public:
  GtkTrays(State& state, TrayEvents events) : state_(state), events_(std::move(events)) {}
  ~GtkTrays() override { *alive_ = nullptr; }

  // Template icons (drawn in the menu bar's own colours) are macOS's: a StatusNotifierItem shows
  // its pixels as they are, so the choice is taken without effect.
  veloran::Result<void, std::string> set_icon_template(Rid, bool) override { return {}; }

  void add(const TrayView& tray, Done done) override {
    const auto address = session_bus_address();
    if (!address || g_application_get_dbus_connection(G_APPLICATION(state_.app.get())) == nullptr) {
      return later(std::move(done), "there is no session bus: this desktop shows no tray icons");
    }
    auto item = std::make_unique<StatusNotifierItem>(
        policy::bus_tray(tray, forms_), reader_,
        [this, rid = tray.rid](const builtin::TrayClick& click) { events_.clicked(rid, click); },
        // Choices answered on the reader thread arrive after a turn of the main loop, when these
        // trays may be gone.
        [alive = alive_](Rid rid) {
          if (*alive != nullptr) (*alive)->choose(rid);
        },
        std::move(done));
    StatusNotifierItem& added = *item;
    items_[tray.rid] = std::move(item);
    added.connect(*address);
  }

  void update(const TrayView& tray) override {
    const auto it = items_.find(tray.rid);
    if (it != items_.end()) it->second->update(policy::bus_tray(tray, forms_));
  }

  void remove(Rid rid) override {
    const auto it = items_.find(rid);
    if (it == items_.end()) return;
    std::unique_ptr<StatusNotifierItem> item = std::move(it->second);
    items_.erase(it);
    item->finish(unexpected(std::string("the tray icon was closed before the desktop showed it")));
  }

 private:
  // The answer to an `add` comes after it returned, as the bus's would.
  void later(Done done, std::string error) {
    struct Later {
      Done done;
      std::string error;
    };
    auto* owned = std::make_unique<Later>(Later{std::move(done), std::move(error)}).release();
    g_idle_add(
        +[](gpointer data) {
          const std::unique_ptr<Later> l(static_cast<Later*>(data));
          l->done(unexpected(l->error));
          return G_SOURCE_REMOVE;
        },
        owned);
  }

  // A menu choice: standard items do their application action, the page's own go to its menus.
  void choose(Rid rid) {
    for (const auto& [tray_rid, item] : items_) {
      const auto& menu = item->shown().menu;
      const Entry* e = menu ? menu->find(static_cast<gint32>(rid)) : nullptr;
      if (e == nullptr) continue;
      if (e->type == Entry::Type::Standard) {
        g_action_group_activate_action(G_ACTION_GROUP(state_.app.get()), action_name(e->action),
                                       nullptr);
      } else {
        events_.chose(rid);
      }
      return;
    }
  }

  State& state_;
  TrayEvents events_;
  // The icons' pictures at the sizes the tray shows, made once per picture.
  policy::TrayIconForms forms_{png};
  std::map<Rid, std::unique_ptr<StatusNotifierItem>> items_;
  // What the reader thread's choices find: these trays, or none once they are gone.
  std::shared_ptr<GtkTrays*> alive_ = std::make_shared<GtkTrays*>(this);
  // Of all tray icons' menus. It goes first, answering the reads still waiting while the icons
  // are on the bus.
  DbusMenuReader reader_;
};

}  // namespace

std::unique_ptr<builtin::TrayDesktop> make_tray_desktop(State& state, TrayEvents events) {
  return std::make_unique<GtkTrays>(state, std::move(events));
}

}  // namespace veloran::shell::gtk

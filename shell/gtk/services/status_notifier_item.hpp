#pragma once
// org.kde.StatusNotifierItem, one tray icon as the freedesktop/KDE tray convention has it: an
// object on a bus connection of its own (so that closing it takes it off every tray at once),
// registered with the desktop's org.kde.StatusNotifierWatcher (again whenever that restarts), its
// pixmaps, title, tooltip and status as properties with the signals of their changes, its menu
// exported beside it (dbusmenu.hpp). The user's clicks on the icon go to `clicked`.
#include <gio/gio.h>

#include <functional>
#include <memory>
#include <string>

#include "shell/builtin/tray.hpp"
#include "shell/gtk/gobject.hpp"
#include "shell/gtk/policy/tray_menu.hpp"
#include "shell/gtk/services/dbusmenu.hpp"

namespace veloran::shell::gtk {

class StatusNotifierItem {
 public:
  using Done = builtin::TrayDesktop::Done;
  // Told of each click, scroll or context-menu request; it may close this icon.
  using Clicked = std::function<void(const builtin::TrayClick& click)>;

  // `done` tells whether the desktop's tray took the icon, once, after `connect` returned.
  StatusNotifierItem(policy::BusTray tray, DbusMenuReader& reader, Clicked clicked,
                     DbusMenu::Chosen chosen, Done done);
  StatusNotifierItem(const StatusNotifierItem&) = delete;
  StatusNotifierItem& operator=(const StatusNotifierItem&) = delete;
  // Off the bus, and so off every tray.
  ~StatusNotifierItem();

  // Connects to the session bus at `address` and registers with the watcher there.
  void connect(const std::string& address);

  // Shows `tray` from now on, and tells the tray what changed.
  void update(policy::BusTray tray);
  const policy::BusTray& shown() const { return tray_; }

  // Tells `done` (if it has not been told yet).
  void finish(veloran::Result<void, std::string> result);

 private:
  // What an asynchronous call carries: the icon, or none once it is gone.
  using Handle = std::shared_ptr<StatusNotifierItem*>;
  gpointer pending() const { return std::make_unique<Handle>(self_).release(); }
  static StatusNotifierItem* item_of(gpointer data);

  static void on_connected(GObject*, GAsyncResult* result, gpointer data);
  void register_item();
  static void on_registered(GObject* source, GAsyncResult* result, gpointer data);
  void emit(const char* interface, const char* signal, GVariant* args);

  static GVariant* on_property(GDBusConnection*, const char*, const char*, const char*,
                               const char* name, GError**, gpointer data);
  static void on_call(GDBusConnection*, const char*, const char*, const char*, const char* method,
                      GVariant* params, GDBusMethodInvocation* call, gpointer data);

  policy::BusTray tray_;
  Clicked clicked_;
  Done done_;  // until the desktop answered
  GDBusNodeInfoPtr node_;
  GObjectPtr<GDBusConnection> bus_;
  GObjectPtr<GCancellable> cancel_ = adopt(g_cancellable_new());
  DbusMenu menu_;
  guint object_ = 0;
  guint watch_ = 0;
  bool watcher_seen_ = false;
  Handle self_ = std::make_shared<StatusNotifierItem*>(this);
};

}  // namespace veloran::shell::gtk

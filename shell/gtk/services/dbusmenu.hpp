#pragma once
// com.canonical.dbusmenu: a tray icon's menu on the session bus, as the desktop's tray reads it
// (its layout, the properties of groups of items) and reports the user's clicks on its items
// (events). Reads of the layout and groups of events are answered on a thread of their own from
// the state of the menu when they came, so that a large menu or a flood of reads never holds up
// the window's thread; the items chosen come back to the main thread.
#include <gio/gio.h>

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "shell/builtin/resources.hpp"
#include "shell/gtk/gobject.hpp"
#include "shell/gtk/policy/tray_menu.hpp"

namespace veloran::shell::gtk {

inline constexpr const char* kDbusMenuInterface = "com.canonical.dbusmenu";

struct DbusMenuRead;

// The thread that answers the menu reads of all tray icons, one after the other: a flood of them
// waits its turn there, and the main thread only queues them.
class DbusMenuReader {
 public:
  DbusMenuReader();
  DbusMenuReader(const DbusMenuReader&) = delete;
  DbusMenuReader& operator=(const DbusMenuReader&) = delete;
  // Answers the reads still waiting, then ends the thread.
  ~DbusMenuReader();

  void push(std::unique_ptr<DbusMenuRead> read);

 private:
  void run();

  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::unique_ptr<DbusMenuRead>> reads_;
  bool ending_ = false;
  std::thread thread_;  // last: it starts once the rest is there
};

// One tray icon's menu, exported on the icon's bus connection.
class DbusMenu {
 public:
  // Told on the main thread of each item the user chose; it may close this menu.
  using Chosen = std::function<void(builtin::Rid item)>;

  DbusMenu(DbusMenuReader& reader, Chosen chosen);
  DbusMenu(const DbusMenu&) = delete;
  DbusMenu& operator=(const DbusMenu&) = delete;
  ~DbusMenu() { withdraw(); }

  // Exports the menu at `path` on `bus`; false, with `error` set, when that cannot be done.
  bool put_on(GDBusConnection* bus, const char* path, GError** error);
  // Takes it off the bus again.
  void withdraw();

  // The menu answered from now on; none for an icon without one (a menu of nothing but itself).
  void show(std::shared_ptr<const policy::TrayMenu> menu) { menu_ = std::move(menu); }
  // Tells the tray that the layout changed: a new revision.
  void layout_changed();

 private:
  static void on_call(GDBusConnection*, const char*, const char*, const char*, const char* method,
                      GVariant* params, GDBusMethodInvocation* call, gpointer data);
  static GVariant* on_property(GDBusConnection*, const char*, const char*, const char*,
                               const char* name, GError**, gpointer);

  DbusMenuReader& reader_;
  Chosen chosen_;
  GDBusNodeInfoPtr node_;
  GObjectPtr<GDBusConnection> bus_;
  std::string path_;
  guint object_ = 0;
  std::shared_ptr<const policy::TrayMenu> menu_;
  guint32 revision_ = 1;
};

}  // namespace veloran::shell::gtk

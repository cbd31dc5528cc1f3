// Tray icons on the session bus, as the freedesktop/KDE tray convention has them: each icon is an
// org.kde.StatusNotifierItem object on a bus connection of its own (so that closing it takes it
// off every tray at once), registered with the desktop's org.kde.StatusNotifierWatcher, its
// menu exported beside it as com.canonical.dbusmenu. What the desktop reports of the user's
// clicks and menu choices goes back to the tray and menu services.
#include <gio/gio.h>
#include <gtk/gtk.h>
#include <sched.h>
#include <unistd.h>

#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "shell/builtin/tray.hpp"
#include "shell/gtk/menu_gtk.hpp"
#include "shell/gtk/services/builtin_services.hpp"

namespace veloran::shell::gtk {
namespace {

using builtin::MenuView;
using builtin::Rid;
using builtin::TrayView;
using Entry = MenuView::Entry;

constexpr const char* kWatcher = "org.kde.StatusNotifierWatcher";
constexpr const char* kItemInterface = "org.kde.StatusNotifierItem";
constexpr const char* kMenuInterface = "com.canonical.dbusmenu";
// The tray and the menu sit at fixed paths: each icon has a bus connection to itself, so two icons
// never compete for the same path.
constexpr const char* kItemPath = "/StatusNotifierItem";
constexpr const char* kMenuPath = "/StatusNotifierItem/Menu";
// Given as the "Menu" property of an icon without a menu. That property has the D-Bus type "o",
// which must hold a valid path and cannot be left empty. Nothing is registered at this path.
constexpr const char* kNoMenu = "/NO_DBUSMENU";

// GDBus checks incoming calls and property reads against this text, so the handlers below get only
// the names and argument types declared here, and their last branches rely on that. The order of
// the two interfaces matters: `on_connected` registers the first at the item's path and the second
// at the menu's. A method or property added here needs its branch in the matching handler.
constexpr const char* kIntrospection = R"xml(<node>
<interface name="org.kde.StatusNotifierItem">
  <property name="Category" type="s" access="read"/>
  <property name="Id" type="s" access="read"/>
  <property name="Title" type="s" access="read"/>
  <property name="Status" type="s" access="read"/>
  <property name="WindowId" type="i" access="read"/>
  <property name="IconName" type="s" access="read"/>
  <property name="IconPixmap" type="a(iiay)" access="read"/>
  <property name="IconThemePath" type="s" access="read"/>
  <property name="OverlayIconName" type="s" access="read"/>
  <property name="OverlayIconPixmap" type="a(iiay)" access="read"/>
  <property name="AttentionIconName" type="s" access="read"/>
  <property name="AttentionIconPixmap" type="a(iiay)" access="read"/>
  <property name="AttentionMovieName" type="s" access="read"/>
  <property name="ToolTip" type="(sa(iiay)ss)" access="read"/>
  <property name="ItemIsMenu" type="b" access="read"/>
  <property name="Menu" type="o" access="read"/>
  <method name="ContextMenu"><arg type="i" direction="in"/><arg type="i" direction="in"/></method>
  <method name="Activate"><arg type="i" direction="in"/><arg type="i" direction="in"/></method>
  <method name="SecondaryActivate"><arg type="i" direction="in"/><arg type="i" direction="in"/></method>
  <method name="Scroll"><arg type="i" direction="in"/><arg type="s" direction="in"/></method>
  <signal name="NewTitle"/>
  <signal name="NewIcon"/>
  <signal name="NewAttentionIcon"/>
  <signal name="NewOverlayIcon"/>
  <signal name="NewToolTip"/>
  <signal name="NewStatus"><arg type="s"/></signal>
</interface>
<interface name="com.canonical.dbusmenu">
  <property name="Version" type="u" access="read"/>
  <property name="TextDirection" type="s" access="read"/>
  <property name="Status" type="s" access="read"/>
  <property name="IconThemePath" type="as" access="read"/>
  <method name="GetLayout">
    <arg type="i" direction="in"/><arg type="i" direction="in"/><arg type="as" direction="in"/>
    <arg type="u" direction="out"/><arg type="(ia{sv}av)" direction="out"/>
  </method>
  <method name="GetGroupProperties">
    <arg type="ai" direction="in"/><arg type="as" direction="in"/>
    <arg type="a(ia{sv})" direction="out"/>
  </method>
  <method name="GetProperty">
    <arg type="i" direction="in"/><arg type="s" direction="in"/><arg type="v" direction="out"/>
  </method>
  <method name="Event">
    <arg type="i" direction="in"/><arg type="s" direction="in"/><arg type="v" direction="in"/>
    <arg type="u" direction="in"/>
  </method>
  <method name="EventGroup"><arg type="a(isvu)" direction="in"/><arg type="ai" direction="out"/></method>
  <method name="AboutToShow"><arg type="i" direction="in"/><arg type="b" direction="out"/></method>
  <method name="AboutToShowGroup">
    <arg type="ai" direction="in"/><arg type="ai" direction="out"/><arg type="ai" direction="out"/>
  </method>
  <signal name="ItemsPropertiesUpdated"><arg type="a(ia{sv})"/><arg type="a(ias)"/></signal>
  <signal name="LayoutUpdated"><arg type="u"/><arg type="i"/></signal>
  <signal name="ItemActivationRequested"><arg type="i"/><arg type="u"/></signal>
</interface>
</node>)xml";

struct NodeInfoUnref {
  void operator()(GDBusNodeInfo* info) const { g_dbus_node_info_unref(info); }
};

// The session bus's address as the environment gives it; never one that would have to be
// started (GLib's fallback runs a helper program for that).
std::optional<std::string> session_bus_address() {
  if (const char* address = g_getenv("DBUS_SESSION_BUS_ADDRESS"); address != nullptr && *address) {
    return std::string(address);
  }
  // Without the variable, the usual place of the user's bus socket is tried, but only when
  // something exists there.
  const std::string socket = std::string(g_get_user_runtime_dir()) + "/bus";
  if (g_file_test(socket.c_str(), G_FILE_TEST_EXISTS)) {
    // Characters with a meaning in a D-Bus address must be escaped in the path: a directory
    // "/tmp/a,b" would otherwise end the value at the comma, and is written as "/tmp/a%2Cb".
    return "unix:path=" + std::string(GCharPtr(g_dbus_address_escape_value(socket.c_str())).get());
  }
  return std::nullopt;
}

// Builds the icon list of the tray protocol: width, height and pixel bytes for each size. A null
// `icon` gives an empty list, which is also how the overlay and attention icons are answered.
GVariant* pixmaps(const builtin::Pixmaps& icon) {
  GVariantBuilder list;
  g_variant_builder_init(&list, G_VARIANT_TYPE("a(iiay)"));
  for (const builtin::Pixmap& p : icon ? *icon : std::vector<builtin::Pixmap>()) {
    GVariant* bytes =
        g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, p.argb.data(), p.argb.size(), 1);
    // The casts are needed because variadic arguments are not converted: "i" reads exactly a
    // 32-bit integer. "@ay" takes over the byte array built above, so it is not released here.
    g_variant_builder_add(&list, "(ii@ay)", static_cast<gint32>(p.width),
                          static_cast<gint32>(p.height), bytes);
  }
  return g_variant_builder_end(&list);
}

// An empty list of names asks for every property, as the dbusmenu protocol has it: with {} both
// "label" and "icon-data" are wanted, with {"label"} only the first.
bool wanted(const std::vector<std::string>& names, const char* name) {
  return names.empty() || std::find(names.begin(), names.end(), name) != names.end();
}

// The dbusmenu properties of one item (of the menu itself, without an entry).
GVariant* properties(const builtin::TrayMenuNode& node, const std::vector<std::string>& names) {
  const Entry* e = node.entry;
  GVariantBuilder props;
  g_variant_builder_init(&props, G_VARIANT_TYPE("a{sv}"));
  // Callers build the value before it is known whether it was asked for, so this takes ownership
  // in both cases: the builder absorbs the floating reference, or it is sunk and released at once.
  const auto add = [&](const char* name, GVariant* value) {
    if (wanted(names, name)) {
      g_variant_builder_add(&props, "{sv}", name, value);
    } else {
      GVariantPtr(g_variant_ref_sink(value));  // not wanted: dropped
    }
  };
  // The menu itself and each submenu announce that they have children.
  if (e == nullptr || e->type == Entry::Type::Submenu) {
    add("children-display", g_variant_new_string("submenu"));
  }
  if (e == nullptr) return g_variant_builder_end(&props);
  // A separator has neither label nor state, so it ends here with its type alone.
  if (e->type == Entry::Type::Separator) {
    add("type", g_variant_new_string("separator"));
    return g_variant_builder_end(&props);
  }
  add("label", g_variant_new_string(e->label.c_str()));
  // Sent only for a disabled item: in dbusmenu a missing "enabled" means true, and leaving
  // defaults out keeps the answers small.
  if (!e->enabled) add("enabled", g_variant_new_boolean(FALSE));
  if (e->type == Entry::Type::Check) {
    add("toggle-type", g_variant_new_string("checkmark"));
    add("toggle-state", g_variant_new_int32(e->checked ? 1 : 0));
  }
  // The protocol's shortcut is a list of key combinations, each a list of key names. One
  // combination is sent, so for keys such as "Control" and "S" the value is [["Control", "S"]]. An
  // entry whose accelerator yields no keys gets no "shortcut" at all.
  if (const auto keys = builtin::shortcut_keys(e->accelerator); !keys.empty()) {
    GVariantBuilder shortcut;
    g_variant_builder_init(&shortcut, G_VARIANT_TYPE("aas"));
    g_variant_builder_open(&shortcut, G_VARIANT_TYPE("as"));
    for (const std::string& key : keys) g_variant_builder_add(&shortcut, "s", key.c_str());
    g_variant_builder_close(&shortcut);
    add("shortcut", g_variant_builder_end(&shortcut));
  }
  if (node.icon != nullptr) {
    add("icon-data",
        g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, node.icon->data(), node.icon->size(), 1));
  }
  return g_variant_builder_end(&props);
}

// One item of the layout with the items below it.
GVariant* layout(const builtin::TrayMenuNode& node, const std::vector<std::string>& names) {
  GVariantBuilder list;
  // Children are built first, by recursion, and each is wrapped in a variant because a D-Bus type
  // cannot contain itself. A menu with the single plain item 7 becomes (0, {children-display},
  // [<(7, {label}, [])>]).
  g_variant_builder_init(&list, G_VARIANT_TYPE("av"));
  for (const builtin::TrayMenuNode& child : node.items) {
    g_variant_builder_add(&list, "v", layout(child, names));
  }
  // The menu itself has no entry and goes by id 0, the root's id in dbusmenu; entries go by their
  // resource id, which comes back in events and is matched again in `choose`.
  const auto id = static_cast<gint32>(node.entry != nullptr ? node.entry->rid : 0);
  return g_variant_new("(i@a{sv}@av)", id, properties(node, names), g_variant_builder_end(&list));
}

// Copies the strings out, since "&s" only lends pointers into `strv`; the result may outlive it.
std::vector<std::string> texts(GVariant* strv) {
  std::vector<std::string> out;
  GVariantIter it;
  const char* s = nullptr;
  g_variant_iter_init(&it, strv);
  while (g_variant_iter_next(&it, "&s", &s)) out.emplace_back(s);
  return out;
}

// The menu of a tray icon without one: nothing but itself.
const builtin::TrayMenu& menu_of(const std::shared_ptr<const builtin::TrayMenu>& menu) {
  // Both the main thread and the reader thread come here; C++ initialises a local static once even
  // then, and it is never changed afterwards. For a real menu the result is only a reference, so
  // the caller must hold the shared pointer while using it.
  static const builtin::TrayMenu kNone{MenuView{}, {}};
  return menu ? *menu : kNone;
}

// Runs `fn` on the main thread.
void on_main(std::function<void()> fn) {
  using Fn = std::function<void()>;
  // May be called from any thread: GLib queues the source on the default main context. The destroy
  // notification frees `fn` whether the source has run or is removed before its turn.
  g_idle_add_full(
      G_PRIORITY_DEFAULT_IDLE,
      +[](gpointer data) {
        (*static_cast<Fn*>(data))();
        // Runs once; removing the source is also what triggers the release of `fn`.
        return G_SOURCE_REMOVE;
      },
      std::make_unique<Fn>(std::move(fn)).release(),
      +[](gpointer data) { std::unique_ptr<Fn>(static_cast<Fn*>(data)); });
}

// Answers an Event or EventGroup call; the items it chose.
std::vector<Rid> take_events(const builtin::TrayMenu& menu, const std::string& method,
                             GVariant* params, GDBusMethodInvocation* call) {
  // The events point into `params`, which lives until the call is answered.
  std::vector<builtin::TrayMenuEvent> events;
  gint32 id = 0;
  const char* kind = nullptr;
  if (method == "Event") {
    // The event's data and timestamp are skipped by passing null for them; only the item's id and
    // the kind of event count.
    g_variant_get(params, "(i&svu)", &id, &kind, nullptr, nullptr);
    events.push_back({id, kind});
  } else {
    const GVariantPtr list(g_variant_get_child_value(params, 0));
    GVariantIter it;
    g_variant_iter_init(&it, list.get());
    events.reserve(g_variant_iter_n_children(&it));
    while (g_variant_iter_next(&it, "(i&svu)", &id, &kind, nullptr, nullptr)) {
      events.push_back({id, kind});
    }
  }
  builtin::TrayMenuEvents taken = menu.take(events);
  // An error goes out only when there were events and not one of them named an existing item. With
  // events for 7 and 99, where only 7 exists, the group is answered normally; an empty group is no
  // error either and gets an ordinary reply.
  if (!events.empty() && !taken.any_found) {
    g_dbus_method_invocation_return_error(call, G_DBUS_ERROR, G_DBUS_ERROR_INVALID_ARGS,
                                          "no such menu item");
  } else if (method == "Event") {
    // A null value is the empty reply of a method without results.
    g_dbus_method_invocation_return_value(call, nullptr);
  } else {
    // The group's reply lists the ids in `errors`; 4 is the size in bytes of one 32-bit id.
    g_dbus_method_invocation_return_value(
        call,
        g_variant_new("(@ai)", g_variant_new_fixed_array(G_VARIANT_TYPE_INT32, taken.errors.data(),
                                                         taken.errors.size(), 4)));
  }
  // A member of a local is not moved implicitly on return, so without the move the list would be
  // copied. The call is already answered here, and `params` must not be used any more.
  return std::move(taken.clicked);
}

// A read of a tray menu: what its answer is made from, away from the main thread.
struct MenuRead {
  std::shared_ptr<const builtin::TrayMenu> menu;  // none: the icon has no menu
  // Taken on the main thread together with `menu`, so that a layout goes out with the number it
  // belongs to even if the icon is updated while the read waits.
  guint32 revision = 0;
  std::string method;  // GetLayout, GetGroupProperties or EventGroup
  // A reference of its own, as the handler that queued the read returns long before it is
  // answered.
  GVariantPtr params;
  GDBusMethodInvocation* call = nullptr;         // answered by `answer`
  std::function<void(std::vector<Rid>)> chosen;  // EventGroup: the items clicked
};

// Answers `read` (on the reader thread: it touches nothing but what it holds, and hands the
// items chosen to `chosen`).
void answer(MenuRead& read) {
  // The menu is held by `read`, so this reference stays good though the main thread may have given
  // the icon another menu since.
  const builtin::TrayMenu& menu = menu_of(read.menu);
  if (read.method == "EventGroup") {
    std::vector<Rid> chosen = take_events(menu, read.method, read.params.get(), read.call);
    if (!chosen.empty()) read.chosen(std::move(chosen));
    return;
  }
  if (read.method == "GetLayout") {
    gint32 parent = 0, depth = -1;
    GVariant* names_v = nullptr;
    // "@as" hands over a new reference, which the temporary below releases once `texts` has copied
    // the names.
    g_variant_get(read.params.get(), "(ii@as)", &parent, &depth, &names_v);
    const auto names = texts(GVariantPtr(names_v).get());
    // Whether icons are asked for at all is passed along, so that the menu knows if it has to
    // supply them.
    const auto tree = menu.layout(parent, depth, wanted(names, "icon-data"));
    if (!tree) {
      return g_dbus_method_invocation_return_error(read.call, G_DBUS_ERROR,
                                                   G_DBUS_ERROR_INVALID_ARGS, "no such menu item");
    }
    // The revision lets the desktop tell whether this layout is older than the last LayoutUpdated
    // signal it received.
    return g_dbus_method_invocation_return_value(
        read.call, g_variant_new("(u@(ia{sv}av))", read.revision, layout(*tree, names)));
  }
  // What remains is GetGroupProperties: the other two methods queued by `on_menu_call` have
  // returned above.
  GVariant* ids_raw = nullptr;
  GVariant* names_raw = nullptr;
  g_variant_get(read.params.get(), "(@ai@as)", &ids_raw, &names_raw);
  const GVariantPtr ids_v(ids_raw), names_v(names_raw);
  const auto names = texts(names_v.get());
  gsize n = 0;
  // `ids` points into `ids_v`, which therefore has to live until `group` has gone through them.
  const auto* ids = static_cast<const gint32*>(g_variant_get_fixed_array(ids_v.get(), &n, 4));
  GVariantBuilder out;
  g_variant_builder_init(&out, G_VARIANT_TYPE("a(ia{sv})"));
  for (const auto& node : menu.group({ids, n}, wanted(names, "icon-data"))) {
    g_variant_builder_add(&out, "(i@a{sv})",
                          static_cast<gint32>(node.entry != nullptr ? node.entry->rid : 0),
                          properties(node, names));
  }
  // Passing the builder's address ends it and moves its content into the reply; `out` must not be
  // used after this.
  g_dbus_method_invocation_return_value(read.call, g_variant_new("(a(ia{sv}))", &out));
}

// The thread that answers menu reads, one after the other: a flood of them waits its turn there,
// and the main thread only queues them.
class Reader {
 public:
  Reader() : thread_([this] { run(); }) {}
  Reader(const Reader&) = delete;
  Reader& operator=(const Reader&) = delete;
  // Answers the reads still waiting, then ends the thread.
  ~Reader() {
    {
      // `ending_` is set under the mutex so that the change cannot fall between the thread's check
      // of its condition and its going to sleep, which would lose the wake-up and leave `join`
      // waiting forever.
      const std::lock_guard lock(mutex_);
      ending_ = true;
    }
    wake_.notify_one();
    thread_.join();
  }
  // Takes over the read together with the duty to answer its call. The lock is held only for the
  // queueing, and the wake-up follows after its release, so the woken thread does not run straight
  // into a held mutex.
  void push(std::unique_ptr<MenuRead> read) {
    {
      const std::lock_guard lock(mutex_);
      reads_.push_back(std::move(read));
    }
    wake_.notify_one();
  }

 private:
  void run() {
    // Woken by the main thread, it does not take that thread's processor from it.
    const sched_param batch{};
    // On Linux, 0 means the calling thread, and this policy demands priority 0, which the empty
    // struct has. The result is ignored: if the change is refused, the thread works on with its
    // old policy.
    sched_setscheduler(0, SCHED_BATCH, &batch);
    for (;;) {
      std::unique_lock lock(mutex_);
      wake_.wait(lock, [this] { return ending_ || !reads_.empty(); });
      // The wait ends with an empty queue only when `ending_` is set. Testing the queue and not
      // the flag is what gets the remaining reads answered first: with two waiting at the end,
      // both are answered and the third round returns.
      if (reads_.empty()) return;
      std::unique_ptr<MenuRead> read = std::move(reads_.front());
      reads_.pop_front();
      // The lock is released before the slow part, so the main thread can queue further reads
      // while this one is answered.
      lock.unlock();
      answer(*read);
    }
  }

  // Guards `reads_` and `ending_`, the two fields both threads touch.
  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::unique_ptr<MenuRead>> reads_;
  bool ending_ = false;
  std::thread thread_;  // last: it starts once the rest is there
};

class GtkTrays;

// One tray icon on the bus.
struct Item {
  // The bus callbacks get only the `Item` as their data and reach the trays through this.
  GtkTrays* trays = nullptr;
  // What the property and menu handlers answer from; `update` replaces it as a whole.
  TrayView view;
  // Null until the connection is made, which `update` takes as the sign that there is nobody to
  // signal yet.
  GObjectPtr<GDBusConnection> bus;
  GObjectPtr<GCancellable> cancel = adopt(g_cancellable_new());
  builtin::TrayDesktop::Done done;  // until the desktop answered
  guint item_object = 0;
  guint menu_object = 0;
  guint watch = 0;
  // Set by the watch's first report, which is about the watcher already running and calls for no
  // new registration.
  bool watcher_seen = false;
  // Number of the menu's state. It goes up with each LayoutUpdated, so the first such signal
  // carries 2.
  guint32 revision = 1;

  // The order matters: running calls are cancelled first, then the watch and both objects, which
  // hold this item's bare address, are taken off the connection, and only then is it closed. The
  // close is asynchronous and nobody waits for it.
  ~Item() {
    g_cancellable_cancel(cancel.get());
    if (watch != 0) g_bus_unwatch_name(watch);
    if (bus) {
      if (item_object != 0) g_dbus_connection_unregister_object(bus.get(), item_object);
      if (menu_object != 0) g_dbus_connection_unregister_object(bus.get(), menu_object);
      g_dbus_connection_close(bus.get(), nullptr, nullptr, nullptr);
    }
  }
};

class GtkTrays final : public builtin::TrayDesktop {
 public:
  GtkTrays(State& state, TrayEvents events) : state_(state), events_(std::move(events)) {
    node_.reset(g_dbus_node_info_new_for_xml(kIntrospection, nullptr));
  }
  // Runs before any member is destroyed. Reads answered while `reader_` ends may still queue
  // choices for the main loop; those then find null and do nothing.
  ~GtkTrays() override { *alive_ = nullptr; }

  void add(const TrayView& tray, Done done) override {
    const auto address = session_bus_address();
    if (!address || g_application_get_dbus_connection(G_APPLICATION(state_.app.get())) == nullptr) {
      return later(std::move(done), "there is no session bus: this desktop shows no tray icons");
    }
    auto item = std::make_unique<Item>();
    item->trays = this;
    item->view = tray;
    item->done = std::move(done);
    // Fetched before the item moves into the map, because `item` is null afterwards. The object
    // itself stays where it is, so the pointer remains good.
    GCancellable* cancel = item->cancel.get();
    items_[tray.rid] = std::move(item);
    // A connection made from the address is private, unlike the shared one of `g_bus_get`. The
    // second flag makes GDBus greet the bus and obtain a unique name; without it the peer would be
    // treated as a plain D-Bus partner and not as a bus.
    const auto flags =
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION);
    g_dbus_connection_new_for_address(address->c_str(), flags, nullptr, cancel, on_connected,
                                      pending(tray.rid));
  }

  void update(const TrayView& tray) override {
    const auto it = items_.find(tray.rid);
    if (it == items_.end()) return;
    Item& item = *it->second;
    // The new view is in place before any signal goes out, so a desktop that reads properties in
    // response gets the new values.
    const TrayView old = std::exchange(item.view, tray);
    if (!item.bus) return;  // not on the bus yet: it shows `tray` when it gets there
    if (old.title != tray.title) emit(item, kItemInterface, "NewTitle", nullptr);
    if (old.icon != tray.icon) emit(item, kItemInterface, "NewIcon", nullptr);
    if (old.tooltip != tray.tooltip) emit(item, kItemInterface, "NewToolTip", nullptr);
    if (old.visible != tray.visible) {
      emit(item, kItemInterface, "NewStatus", g_variant_new("(s)", status(tray)));
    }
    // The negations compare only whether there is a menu: going from a menu to none gives false !=
    // true. A menu with other content leaves these properties as they are and is covered by the
    // layout signal below.
    if (!old.menu != !tray.menu || old.menu_on_left_click != tray.menu_on_left_click) {
      GVariantBuilder changed;
      g_variant_builder_init(&changed, G_VARIANT_TYPE("a{sv}"));
      g_variant_builder_add(&changed, "{sv}", "Menu", g_variant_new_object_path(menu_path(tray)));
      g_variant_builder_add(&changed, "{sv}", "ItemIsMenu", item_is_menu(tray));
      // The item interface has no signal of its own for these two, so the standard one of D-Bus
      // properties carries them with their new values; the empty list says that no property was
      // merely invalidated.
      emit(item, "org.freedesktop.DBus.Properties", "PropertiesChanged",
           g_variant_new("(sa{sv}@as)", kItemInterface, &changed, g_variant_new_strv(nullptr, 0)),
           kItemPath);
    }
    // Also sent when the menu has just gone, so that the desktop drops the old items. The 0 is the
    // root's id: the whole layout is to be read again. The menus' content is not compared, so any
    // update of an icon with a menu sends this.
    if (tray.menu || old.menu) {
      emit(item, kMenuInterface, "LayoutUpdated", g_variant_new("(ui)", ++item.revision, 0),
           kMenuPath);
    }
  }

  std::vector<std::uint8_t> png(const builtin::Image& image) override {
    const auto texture = texture_of(image);
    if (!texture) return {};
    const GBytesPtr bytes(gdk_texture_save_to_png_bytes(texture.get()));
    gsize size = 0;
    const auto* data = static_cast<const std::uint8_t*>(g_bytes_get_data(bytes.get(), &size));
    // Copies the data, since `bytes` is released on return.
    return {data, data + size};
  }

  void remove(Rid rid) override {
    const auto it = items_.find(rid);
    if (it == items_.end()) return;
    // The item leaves the map before `done` is told, so a callback that comes back to these trays
    // no longer finds the id. The local pointer keeps it alive through the call and takes it off
    // the bus at the end.
    std::unique_ptr<Item> item = std::move(it->second);
    items_.erase(it);
    if (item->done) {
      std::exchange(item->done, nullptr)(
          unexpected(std::string("the tray icon was closed before the desktop showed it")));
    }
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
          // Takes back the ownership released above, so the data is freed after its one run.
          const std::unique_ptr<Later> l(static_cast<Later*>(data));
          l->done(unexpected(l->error));
          return G_SOURCE_REMOVE;
        },
        owned);
  }

  // What an asynchronous call carries: the tray, found again by its id when the call returns.
  struct Pending {
    GtkTrays* trays;
    Rid rid;
  };
  // Released as a bare pointer for GLib; the callback has to pass it to `item_of`, which takes it
  // back.
  gpointer pending(Rid rid) { return std::make_unique<Pending>(Pending{this, rid}).release(); }
  // Null when the icon was removed while the call ran. `owned` goes to the caller because it needs
  // the trays from it after the lookup, too.
  static Item* item_of(gpointer data, std::unique_ptr<Pending>& owned) {
    owned.reset(static_cast<Pending*>(data));
    const auto it = owned->trays->items_.find(owned->rid);
    return it != owned->trays->items_.end() ? it->second.get() : nullptr;
  }

  // `done` is emptied before it is called, so it is told at most once. Later results, such as
  // those of a registration repeated for a restarted watcher, pass without effect.
  void finish(Item& item, veloran::Result<void, std::string> result) {
    if (item.done) std::exchange(item.done, nullptr)(std::move(result));
  }

  static void on_connected(GObject*, GAsyncResult* result, gpointer data) {
    std::unique_ptr<Pending> owned;
    GErrorOut error;
    const auto bus = adopt(g_dbus_connection_new_for_address_finish(result, error.out()));
    Item* item = item_of(data, owned);
    if (item == nullptr) return;  // closed meanwhile; the connection goes with `bus`
    if (!bus) {
      return owned->trays->finish(
          *item, unexpected("the session bus cannot be reached: " + error.message()));
    }
    // Losing this connection, for instance when the bus goes away, must not end the whole
    // application.
    g_dbus_connection_set_exit_on_close(bus.get(), FALSE);
    item->bus = retain(bus.get());
    GtkTrays& trays = *owned->trays;
    static const GDBusInterfaceVTable kItem = {on_item_call, on_item_property, nullptr, {}};
    static const GDBusInterfaceVTable kMenu = {on_menu_call, on_menu_property, nullptr, {}};
    GErrorOut item_error, menu_error;
    // Both objects are registered before the watcher hears of the icon, since a tray may read the
    // properties as soon as it does. The null between the handlers is the property setter:
    // everything declared is read-only.
    item->item_object = g_dbus_connection_register_object(
        bus.get(), kItemPath, trays.node_->interfaces[0], &kItem, item, nullptr, item_error.out());
    item->menu_object = g_dbus_connection_register_object(
        bus.get(), kMenuPath, trays.node_->interfaces[1], &kMenu, item, nullptr, menu_error.out());
    // GDBus returns id 0 for a failed registration; the message comes from whichever error was
    // set, the item's first.
    if (item->item_object == 0 || item->menu_object == 0) {
      return trays.finish(*item, unexpected("the tray icon cannot be put on the bus: " +
                                            (item_error ? item_error : menu_error).message()));
    }
    trays.register_item(*item);
  }

  void register_item(Item& item) {
    // The watcher gets the object's path and not a bus name, as this connection asks for no name
    // of its own; the sender's unique name tells the watcher whom the path belongs to. A missing
    // watcher is not started for this, and an answer is awaited for at most 5000 milliseconds.
    g_dbus_connection_call(item.bus.get(), kWatcher, "/StatusNotifierWatcher", kWatcher,
                           "RegisterStatusNotifierItem", g_variant_new("(s)", kItemPath), nullptr,
                           G_DBUS_CALL_FLAGS_NO_AUTO_START, 5000, item.cancel.get(), on_registered,
                           pending(item.view.rid));
  }

  static void on_registered(GObject* source, GAsyncResult* result, gpointer data) {
    std::unique_ptr<Pending> owned;
    GErrorOut error;
    const GVariantPtr answer(
        g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, error.out()));
    Item* item = item_of(data, owned);
    if (item == nullptr) return;
    GtkTrays& trays = *owned->trays;
    if (error) {
      // Both errors mean that nobody owns the watcher's name. They are told apart from a refusal
      // so that the message can say the desktop has no tray.
      const bool no_watcher =
          g_error_matches(error.get(), G_DBUS_ERROR, G_DBUS_ERROR_SERVICE_UNKNOWN) ||
          g_error_matches(error.get(), G_DBUS_ERROR, G_DBUS_ERROR_NAME_HAS_NO_OWNER);
      return trays.finish(
          *item,
          unexpected(no_watcher ? std::string("there is no StatusNotifierWatcher on the "
                                              "session bus: this desktop shows no tray "
                                              "icons")
                                : "the desktop's tray did not take the icon: " + error.message()));
    }
    // Reached only after the watcher took the icon, so a failed first registration sets up no
    // watch. The test keeps repeated registrations, which end here as well, from adding a second
    // one.
    if (item->watch == 0) {
      // A tray that restarts (the desktop shell, say) gets the icon again.
      item->watch = g_bus_watch_name_on_connection(
          item->bus.get(), kWatcher, G_BUS_NAME_WATCHER_FLAGS_NONE,
          +[](GDBusConnection*, const char*, const char*, gpointer data) {
            auto* it = static_cast<Item*>(data);
            // The first report comes for the watcher already there: `watcher_seen` was false, and
            // nothing happens. When the name appears again after a restart, the exchange returns
            // true and the icon is registered anew.
            if (std::exchange(it->watcher_seen, true)) it->trays->register_item(*it);
          },
          nullptr, item, nullptr);
    }
    trays.finish(*item, {});
  }

  static const char* status(const TrayView& tray) { return tray.visible ? "Active" : "Passive"; }
  static const char* menu_path(const TrayView& tray) { return tray.menu ? kMenuPath : kNoMenu; }
  static GVariant* item_is_menu(const TrayView& tray) {
    // True only when a menu exists and a left click is meant to open it, so that a desktop never
    // expects a menu where there is none.
    return g_variant_new_boolean(tray.menu && tray.menu_on_left_click);
  }

  void emit(Item& item, const char* interface, const char* signal, GVariant* args,
            const char* path = kItemPath) {
    // The null destination sends the signal to whoever listens. A floating `args` is consumed by
    // the call, so callers do not release it.
    g_dbus_connection_emit_signal(item.bus.get(), nullptr, path, interface, signal, args, nullptr);
  }

  static GVariant* on_item_property(GDBusConnection*, const char*, const char*, const char*,
                                    const char* name, GError**, gpointer data) {
    const TrayView& t = static_cast<Item*>(data)->view;
    const std::string n(name);
    if (n == "Category") return g_variant_new_string("ApplicationStatus");
    if (n == "Id") return g_variant_new_string(t.id.c_str());
    if (n == "Title") {
      const char* name = g_get_application_name();
      // An icon without a title takes the application's name, and an empty text if that is not set
      // either.
      return g_variant_new_string(!t.title.empty() ? t.title.c_str() : name != nullptr ? name : "");
    }
    if (n == "Status") return g_variant_new_string(status(t));
    if (n == "WindowId") return g_variant_new_int32(0);
    if (n == "IconPixmap") return pixmaps(t.pixmaps);
    if (n == "OverlayIconPixmap" || n == "AttentionIconPixmap") return pixmaps(nullptr);
    if (n == "ToolTip") {
      // The fields are icon name, icon pixmaps, title and text; the tooltip goes out as the title,
      // without icon or further text.
      return g_variant_new("(s@a(iiay)ss)", "", pixmaps(nullptr), t.tooltip.c_str(), "");
    }
    if (n == "ItemIsMenu") return item_is_menu(t);
    if (n == "Menu") return g_variant_new_object_path(menu_path(t));
    return g_variant_new_string("");  // the icon, overlay and attention names: none
  }

  static void on_item_call(GDBusConnection*, const char*, const char*, const char*,
                           const char* method, GVariant* params, GDBusMethodInvocation* call,
                           gpointer data) {
    auto* item = static_cast<Item*>(data);
    builtin::TrayClick click;
    // The D-Bus method name serves as the click's type: ContextMenu, Activate, SecondaryActivate
    // or Scroll. Only Scroll has other arguments than a position.
    click.type = method;
    if (click.type == "Scroll") {
      const char* orientation = nullptr;
      g_variant_get(params, "(i&s)", &click.delta, &orientation);
      // Upper and lower case are treated alike, and whatever is not horizontal counts as vertical:
      // "Horizontal" becomes "horizontal", an unknown word "vertical".
      click.orientation =
          g_ascii_strcasecmp(orientation, "horizontal") == 0 ? "horizontal" : "vertical";
    } else {
      g_variant_get(params, "(ii)", &click.x, &click.y);
    }
    // Answered before the page is told, so the desktop does not wait for the listener. The call
    // and the parameters belong to GDBus again after this and are not touched below.
    g_dbus_method_invocation_return_value(call, nullptr);
    // Last: the page's listener may close this very icon.
    item->trays->events_.clicked(item->view.rid, click);
  }

  static GVariant* on_menu_property(GDBusConnection*, const char*, const char*, const char*,
                                    const char* name, GError**, gpointer) {
    const std::string n(name);
    if (n == "Version") return g_variant_new_uint32(3);
    if (n == "TextDirection") return g_variant_new_string("ltr");
    if (n == "Status") return g_variant_new_string("normal");
    return g_variant_new_strv(nullptr, 0);  // IconThemePath
  }

  static void on_menu_call(GDBusConnection*, const char*, const char*, const char*,
                           const char* method, GVariant* params, GDBusMethodInvocation* call,
                           gpointer data) {
    auto* item = static_cast<Item*>(data);
    // Kept for the call: a choice may change or close the menu.
    const std::shared_ptr<const builtin::TrayMenu> shown = item->view.menu;
    const builtin::TrayMenu& menu = menu_of(shown);
    const std::string m(method);
    // The text goes through "%s" because the function expects a format string. It answers the
    // call, so each use returns at once.
    const auto invalid = [&](const char* what) {
      g_dbus_method_invocation_return_error(call, G_DBUS_ERROR, G_DBUS_ERROR_INVALID_ARGS, "%s",
                                            what);
    };
    if (m == "GetLayout" || m == "GetGroupProperties" || m == "EventGroup") {
      // Answered by the reader thread from this state of the menu: a menu of hundreds of items
      // takes milliseconds to put into an answer, a group of events as many as it has thousands
      // of events, and the window's thread does not wait for either. The items chosen come back
      // to it.
      auto read = std::make_unique<MenuRead>(
          MenuRead{shown, item->revision, m, GVariantPtr(g_variant_ref(params)), call,
                   [alive = item->trays->alive_](std::vector<Rid> chosen) {
                     // Runs on the reader thread and only passes the choices on; `*alive` is read
                     // and cleared on the main thread alone, so it needs no lock. It is tested
                     // anew for each item, since one choice may bring down the trays before the
                     // next.
                     on_main([alive, chosen = std::move(chosen)] {
                       for (const Rid rid : chosen) {
                         if (*alive != nullptr) (*alive)->choose(rid);
                       }
                     });
                   }});
      // From here the reader owns the call and must answer it; this handler may not.
      item->trays->reader_.push(std::move(read));
    } else if (m == "GetProperty") {
      gint32 id = 0;
      const char* name = nullptr;
      g_variant_get(params, "(i&s)", &id, &name);
      // One property of one item is little work, so it is answered right here, by the same path as
      // a group with a single id.
      const auto found = menu.group({&id, 1}, std::string_view(name) == "icon-data");
      if (found.empty()) return invalid("no such menu item");
      const std::vector<std::string> only{name};
      // `properties` returns a floating value; sinking it gives `props` a reference to release at
      // the end.
      const GVariantPtr props(g_variant_ref_sink(properties(found[0], only)));
      const GVariantPtr value(g_variant_lookup_value(props.get(), name, nullptr));
      // Properties that do not apply to the item end here too, such as "toggle-state" on one that
      // is no check item.
      if (!value) return invalid("no such property");
      g_dbus_method_invocation_return_value(
          call, g_variant_new("(@v)", g_variant_new_variant(value.get())));
    } else if (m == "Event") {
      const std::vector<Rid> chosen = take_events(menu, m, params, call);
      // Last: a choice may change or close the menu.
      GtkTrays& trays = *item->trays;
      // Uses only `trays`, fetched beforehand, and its own list of ids: a choice may remove the
      // icon and with it `item`.
      for (const Rid rid : chosen) trays.choose(rid);
    } else if (m == "AboutToShow") {
      // False says that the menu needs no refresh before it opens; changes are announced by
      // LayoutUpdated when they happen.
      g_dbus_method_invocation_return_value(call, g_variant_new("(b)", FALSE));
    } else {  // AboutToShowGroup
      // No item needs a refresh and no id is reported as unknown. The element type must be given,
      // as an empty array has no element to take it from.
      g_dbus_method_invocation_return_value(
          call, g_variant_new("(@ai@ai)", g_variant_new_array(G_VARIANT_TYPE_INT32, nullptr, 0),
                              g_variant_new_array(G_VARIANT_TYPE_INT32, nullptr, 0)));
    }
  }

  // A menu choice: standard items do their application action, the page's own go to its menus.
  void choose(Rid rid) {
    // An event brings only the item's id, so the menus of all icons are searched, and the first
    // that has it decides. An item that has meanwhile disappeared from them leads to nothing.
    for (const auto& [tray_rid, item] : items_) {
      const Entry* e = item->view.menu ? item->view.menu->find(static_cast<gint32>(rid)) : nullptr;
      if (e == nullptr) continue;
      if (e->type == Entry::Type::Standard) {
        g_action_group_activate_action(G_ACTION_GROUP(state_.app.get()), action_name(e->action),
                                       nullptr);
      } else {
        events_.chose(rid);
      }
      // Leaving at once is required: the action or the page's listener may add or remove icons,
      // which would make the loop's iterator and `e` invalid.
      return;
    }
  }

  // Only a reference: the state has to outlive these trays.
  State& state_;
  TrayEvents events_;
  std::unique_ptr<GDBusNodeInfo, NodeInfoUnref> node_;
  std::map<Rid, std::unique_ptr<Item>> items_;
  // What the reader thread's choices find: these trays, or none once they are gone.
  std::shared_ptr<GtkTrays*> alive_ = std::make_shared<GtkTrays*>(this);
  // Declared last and so destroyed first: its destructor answers the waiting reads and joins the
  // thread while `items_` still holds the open connections those answers go out on.
  Reader reader_;  // of all tray icons' menus
};

}  // namespace

std::unique_ptr<builtin::TrayDesktop> make_tray_desktop(State& state, TrayEvents events) {
  return std::make_unique<GtkTrays>(state, std::move(events));
}

}  // namespace veloran::shell::gtk

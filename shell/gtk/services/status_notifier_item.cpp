/*
 * Puts a tray icon on the session bus as an org.kde.StatusNotifierItem object with its menu, and
 * turns the tray's method calls into clicks. connect() opens the connection, on_connected exports
 * both objects on it, and only then does register_item tell the watcher, because a tray may read
 * the properties as soon as it hears of the item. Those reads are answered from tray_, which
 * update() replaces before it signals what changed. The outcome of connecting goes to done_
 * through finish(), at most once. The asynchronous replies reach the item through a handle that
 * the destructor empties.
 */
#include "shell/gtk/services/status_notifier_item.hpp"

#include <string_view>
#include <utility>
#include <vector>

namespace veloran::shell::gtk {
namespace {

using policy::BusTray;

constexpr const char* kWatcher = "org.kde.StatusNotifierWatcher";
constexpr const char* kItemInterface = "org.kde.StatusNotifierItem";
constexpr const char* kItemPath = "/StatusNotifierItem";
constexpr const char* kMenuPath = "/StatusNotifierItem/Menu";
// An object path cannot be empty, so the Menu property needs a valid one even without a menu; no
// object is exported here at this path.
constexpr const char* kNoMenu = "/NO_DBUSMENU";

// GDBus checks incoming calls against this description before on_call sees them, so the argument
// types here must agree with the g_variant_get formats there, and the property types with what
// on_property returns. on_connected takes interfaces[0], so the item's interface has to stay
// first.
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
</node>)xml";

// A null icon gives an empty array that still has the type a(iiay), because the builder is told
// its type up front. The result is a floating reference, which the reply or the enclosing variant
// takes over.
GVariant* pixmaps(const policy::Pixmaps& icon) {
  GVariantBuilder list;
  g_variant_builder_init(&list, G_VARIANT_TYPE("a(iiay)"));
  for (const policy::Pixmap& p : icon ? *icon : std::vector<policy::Pixmap>()) {
    // The pixels are copied into the variant, so it does not depend on how long the icon lives.
    GVariant* bytes =
        g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, p.argb.data(), p.argb.size(), 1);
    g_variant_builder_add(&list, "(ii@ay)", static_cast<gint32>(p.width),
                          static_cast<gint32>(p.height), bytes);
  }
  return g_variant_builder_end(&list);
}

const char* status(const BusTray& tray) { return tray.view.visible ? "Active" : "Passive"; }
const char* menu_path(const BusTray& tray) { return tray.menu ? kMenuPath : kNoMenu; }
// Both are needed: with the left-click setting but no menu, the tray would be told to open a menu
// that does not exist.
GVariant* item_is_menu(const BusTray& tray) {
  return g_variant_new_boolean(tray.menu && tray.view.menu_on_left_click);
}

}  // namespace

StatusNotifierItem::StatusNotifierItem(BusTray tray, DbusMenuReader& reader, Clicked clicked,
                                       DbusMenu::Chosen chosen, Done done)
    : tray_(std::move(tray)),
      clicked_(std::move(clicked)),
      done_(std::move(done)),
      node_(g_dbus_node_info_new_for_xml(kIntrospection, nullptr)),
      menu_(reader, std::move(chosen)) {
  // Reads tray_, since `tray` has been moved from by now.
  menu_.show(tray_.menu);
}

StatusNotifierItem::~StatusNotifierItem() {
  *self_ = nullptr;
  // Pending calls now end with an error, and their callbacks find the emptied handle. The name
  // watch and the exported object hold a bare pointer to the item instead, so they have to be
  // ended here, before the members go.
  g_cancellable_cancel(cancel_.get());
  if (watch_ != 0) g_bus_unwatch_name(watch_);
  if (bus_) {
    if (object_ != 0) g_dbus_connection_unregister_object(bus_.get(), object_);
    menu_.withdraw();
    g_dbus_connection_close(bus_.get(), nullptr, nullptr, nullptr);
  }
}

void StatusNotifierItem::connect(const std::string& address) {
  // The connection belongs to this item alone, so several icons can each export the same
  // kItemPath; on a shared connection the second registration would fail. The message bus flag
  // makes GDBus say Hello to the bus, which gives the connection its unique name.
  const auto flags =
      static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                        G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION);
  g_dbus_connection_new_for_address(address.c_str(), flags, nullptr, cancel_.get(), on_connected,
                                    pending());
}

void StatusNotifierItem::update(BusTray shown) {
  // Replaced before any signal goes out: a tray answers a signal by reading the property again,
  // and on_property must then find the new value.
  const BusTray old = std::exchange(tray_, std::move(shown));
  const BusTray& tray = tray_;
  menu_.show(tray.menu);
  if (!bus_) return;  // not on the bus yet: it shows `tray` when it gets there
  if (old.view.title != tray.view.title) emit(kItemInterface, "NewTitle", nullptr);
  if (old.view.icon != tray.view.icon) emit(kItemInterface, "NewIcon", nullptr);
  if (old.view.tooltip != tray.view.tooltip) emit(kItemInterface, "NewToolTip", nullptr);
  if (old.view.visible != tray.view.visible) {
    emit(kItemInterface, "NewStatus", g_variant_new("(s)", status(tray)));
  }
  // Compares whether there is a menu, not which one: going from one menu to another sends nothing
  // here, only the layout change below, while going from none to one changes the path from kNoMenu
  // to kMenuPath. The item's interface declares no signal for these two properties, hence the
  // standard PropertiesChanged.
  if (!old.menu != !tray.menu || old.view.menu_on_left_click != tray.view.menu_on_left_click) {
    GVariantBuilder changed;
    g_variant_builder_init(&changed, G_VARIANT_TYPE("a{sv}"));
    g_variant_builder_add(&changed, "{sv}", "Menu", g_variant_new_object_path(menu_path(tray)));
    g_variant_builder_add(&changed, "{sv}", "ItemIsMenu", item_is_menu(tray));
    emit("org.freedesktop.DBus.Properties", "PropertiesChanged",
         g_variant_new("(sa{sv}@as)", kItemInterface, &changed, g_variant_new_strv(nullptr, 0)));
  }
  // The old menu counts too, so that a removed menu is also announced.
  if (tray.menu || old.menu) menu_.layout_changed();
}

void StatusNotifierItem::finish(veloran::Result<void, std::string> result) {
  // done_ is emptied before the call, so later registrations report nothing. The callable lives in
  // a temporary meanwhile, so it may destroy the item; callers touch nothing of the item after
  // finish().
  if (done_) std::exchange(done_, nullptr)(std::move(result));
}

// Takes over the handle and frees it, so each callback calls this exactly once, before any early
// return. Null means that the item has been destroyed.
StatusNotifierItem* StatusNotifierItem::item_of(gpointer data) {
  const std::unique_ptr<Handle> owned(static_cast<Handle*>(data));
  return **owned;
}

void StatusNotifierItem::on_connected(GObject*, GAsyncResult* result, gpointer data) {
  GErrorOut error;
  const auto bus = adopt(g_dbus_connection_new_for_address_finish(result, error.out()));
  StatusNotifierItem* item = item_of(data);
  if (item == nullptr) return;  // closed meanwhile; the connection goes with `bus`
  if (!bus) {
    return item->finish(unexpected("the session bus cannot be reached: " + error.message()));
  }
  // Losing the bus should cost only the icon; with exit-on-close set, GDBus would end the whole
  // process.
  g_dbus_connection_set_exit_on_close(bus.get(), FALSE);
  item->bus_ = retain(bus.get());
  static const GDBusInterfaceVTable kCalls = {on_call, on_property, nullptr, {}};
  GErrorOut item_error, menu_error;
  item->object_ = g_dbus_connection_register_object(
      bus.get(), kItemPath, item->node_->interfaces[0], &kCalls, item, nullptr, item_error.out());
  const bool menu_on = item->menu_.put_on(bus.get(), kMenuPath, menu_error.out());
  if (item->object_ == 0 || !menu_on) {
    return item->finish(unexpected("the tray icon cannot be put on the bus: " +
                                   (item_error ? item_error : menu_error).message()));
  }
  item->register_item();
}

void StatusNotifierItem::register_item() {
  // Without auto-start, a missing watcher comes back as an error that on_registered can tell
  // apart, rather than the bus trying to launch one.
  g_dbus_connection_call(bus_.get(), kWatcher, "/StatusNotifierWatcher", kWatcher,
                         "RegisterStatusNotifierItem", g_variant_new("(s)", kItemPath), nullptr,
                         G_DBUS_CALL_FLAGS_NO_AUTO_START, 5000, cancel_.get(), on_registered,
                         pending());
}

void StatusNotifierItem::on_registered(GObject* source, GAsyncResult* result, gpointer data) {
  GErrorOut error;
  const GVariantPtr answer(
      g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, error.out()));
  StatusNotifierItem* item = item_of(data);
  if (item == nullptr) return;
  if (error) {
    const bool no_watcher =
        g_error_matches(error.get(), G_DBUS_ERROR, G_DBUS_ERROR_SERVICE_UNKNOWN) ||
        g_error_matches(error.get(), G_DBUS_ERROR, G_DBUS_ERROR_NAME_HAS_NO_OWNER);
    return item->finish(
        unexpected(no_watcher ? std::string("there is no StatusNotifierWatcher on the "
                                            "session bus: this desktop shows no tray "
                                            "icons")
                              : "the desktop's tray did not take the icon: " + error.message()));
  }
  if (item->watch_ == 0) {
    // A tray that restarts (the desktop shell, say) gets the icon again.
    item->watch_ = g_bus_watch_name_on_connection(
        item->bus_.get(), kWatcher, G_BUS_NAME_WATCHER_FLAGS_NONE,
        +[](GDBusConnection*, const char*, const char*, gpointer data) {
          auto* it = static_cast<StatusNotifierItem*>(data);
          // The watch first reports the watcher that has just taken the icon, so that call only
          // sets the flag. From the second appearance on, the icon is registered again, and
          // on_registered finds watch_ already set.
          if (std::exchange(it->watcher_seen_, true)) it->register_item();
        },
        nullptr, item, nullptr);
  }
  item->finish({});
}

void StatusNotifierItem::emit(const char* interface, const char* signal, GVariant* args) {
  g_dbus_connection_emit_signal(bus_.get(), nullptr, kItemPath, interface, signal, args, nullptr);
}

GVariant* StatusNotifierItem::on_property(GDBusConnection*, const char*, const char*, const char*,
                                          const char* name, GError**, gpointer data) {
  const BusTray& shown = static_cast<StatusNotifierItem*>(data)->tray_;
  const builtin::TrayView& t = shown.view;
  const std::string n(name);
  if (n == "Category") return g_variant_new_string("ApplicationStatus");
  if (n == "Id") return g_variant_new_string(t.id.c_str());
  if (n == "Title") {
    const char* name = g_get_application_name();
    return g_variant_new_string(!t.title.empty() ? t.title.c_str() : name != nullptr ? name : "");
  }
  if (n == "Status") return g_variant_new_string(status(shown));
  if (n == "WindowId") return g_variant_new_int32(0);
  if (n == "IconPixmap") return pixmaps(shown.pixmaps);
  if (n == "OverlayIconPixmap" || n == "AttentionIconPixmap") return pixmaps(nullptr);
  if (n == "ToolTip") {
    return g_variant_new("(s@a(iiay)ss)", "", pixmaps(nullptr), t.tooltip.c_str(), "");
  }
  if (n == "ItemIsMenu") return item_is_menu(shown);
  if (n == "Menu") return g_variant_new_object_path(menu_path(shown));
  // The properties left over are all declared with type s, so a string fits; a new property of
  // another type needs its own branch above.
  return g_variant_new_string("");  // the icon, overlay and attention names: none
}

void StatusNotifierItem::on_call(GDBusConnection*, const char*, const char*, const char*,
                                 const char* method, GVariant* params, GDBusMethodInvocation* call,
                                 gpointer data) {
  auto* item = static_cast<StatusNotifierItem*>(data);
  using Kind = builtin::TrayClick::Kind;
  // The item's methods (each a way the user reached the icon) and what each is.
  static const std::pair<const char*, Kind> kMethods[] = {
      {"Activate", Kind::Click},
      {"SecondaryActivate", Kind::MiddleClick},
      {"ContextMenu", Kind::ContextMenu},
      {"Scroll", Kind::Scroll},
  };
  builtin::TrayClick click;
  // GDBus passes on only the declared methods, so one row matches; a method added to the XML needs
  // a row here too.
  for (const auto& [name, kind] : kMethods) {
    if (std::string_view(method) == name) click.kind = kind;
  }
  if (click.kind == Kind::Scroll) {
    const char* orientation = nullptr;
    // `&s` borrows the string from params, so it is used up before the reply below gives the
    // invocation away. Case is ignored, and whatever is not "horizontal" counts as vertical.
    g_variant_get(params, "(i&s)", &click.delta, &orientation);
    click.orientation = g_ascii_strcasecmp(orientation, "horizontal") == 0
                            ? builtin::TrayClick::Orientation::Horizontal
                            : builtin::TrayClick::Orientation::Vertical;
  } else {
    g_variant_get(params, "(ii)", &click.x, &click.y);
  }
  g_dbus_method_invocation_return_value(call, nullptr);
  // Last, and with a copy of its own: the page's listener may close this very icon.
  const Clicked clicked = item->clicked_;
  clicked(click);
}

}  // namespace veloran::shell::gtk

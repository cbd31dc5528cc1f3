/*
 * Serves a tray menu over D-Bus by turning menu nodes into GVariants and bus events into chosen
 * items. Calls arrive in on_call on the main thread; layout reads, property groups and event
 * groups are packed with a shared snapshot of the menu and queued, and the reader thread answers
 * them in order. Single properties, single events and the about-to-show calls are answered on the
 * spot. Items chosen in a group return through an idle callback, so the choice handler runs on the
 * main thread either way. Call show before layout_changed, because the tray may read the menu
 * again as soon as it sees the signal.
 */
#include "shell/gtk/services/dbusmenu.hpp"

#include <sched.h>

#include <algorithm>
#include <utility>
#include <vector>

#include "shell/gtk/policy/keys.hpp"

namespace veloran::shell::gtk {
namespace {

using builtin::MenuView;
using builtin::Rid;
using Entry = MenuView::Entry;

// GDBus checks incoming arguments against these signatures before on_call runs, so the
// g_variant_get formats used there must match them. A method added here also needs its own branch
// in on_call, whose final else answers whatever is left as AboutToShowGroup.
constexpr const char* kIntrospection = R"xml(<node>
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

// An empty list asks for every property: with no names, label is wanted; with only label named,
// enabled is not.
bool wanted(const std::vector<std::string>& names, const char* name) {
  return names.empty() || std::find(names.begin(), names.end(), name) != names.end();
}

// The dbusmenu properties of one item (of the menu itself, without an entry).
GVariant* properties(const policy::TrayMenuNode& node, const std::vector<std::string>& names) {
  const Entry* e = node.entry;
  GVariantBuilder props;
  g_variant_builder_init(&props, G_VARIANT_TYPE("a{sv}"));
  const auto add = [&](const char* name, GVariant* value) {
    if (wanted(names, name)) {
      g_variant_builder_add(&props, "{sv}", name, value);
    } else {
      // The value is still floating here. Sinking it gives the temporary pointer a real reference
      // to drop, so the unused variant is freed rather than leaked.
      GVariantPtr(g_variant_ref_sink(value));  // not wanted: dropped
    }
  };
  if (e == nullptr || e->type == Entry::Type::Submenu) {
    add("children-display", g_variant_new_string("submenu"));
  }
  if (e == nullptr) return g_variant_builder_end(&props);
  if (e->type == Entry::Type::Separator) {
    add("type", g_variant_new_string("separator"));
    return g_variant_builder_end(&props);
  }
  add("label", g_variant_new_string(policy::underscore_mnemonic(e->label).c_str()));
  // The protocol takes a missing enabled as true, so it is sent for disabled items alone.
  if (!e->enabled) add("enabled", g_variant_new_boolean(FALSE));
  if (e->type == Entry::Type::Check) {
    add("toggle-type", g_variant_new_string("checkmark"));
    add("toggle-state", g_variant_new_int32(e->checked ? 1 : 0));
  }
  if (const auto keys = policy::shortcut_keys(policy::accelerator(e->accelerator)); !keys.empty()) {
    // The property is a list of key combinations, each a list of strings; the single inner array
    // here holds the keys of one combination.
    GVariantBuilder shortcut;
    g_variant_builder_init(&shortcut, G_VARIANT_TYPE("aas"));
    g_variant_builder_open(&shortcut, G_VARIANT_TYPE("as"));
    for (const std::string& key : keys) g_variant_builder_add(&shortcut, "s", key.c_str());
    g_variant_builder_close(&shortcut);
    add("shortcut", g_variant_builder_end(&shortcut));
  }
  if (node.icon != nullptr) {
    // The array is copied into the variant, so the reply does not depend on the icon's lifetime.
    // The last argument is the size of one element, a byte.
    add("icon-data",
        g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, node.icon->data(), node.icon->size(), 1));
  }
  return g_variant_builder_end(&props);
}

// One item of the layout with the items below it.
GVariant* layout(const policy::TrayMenuNode& node, const std::vector<std::string>& names) {
  GVariantBuilder list;
  g_variant_builder_init(&list, G_VARIANT_TYPE("av"));
  for (const policy::TrayMenuNode& child : node.items) {
    // Each child is boxed in a variant because a D-Bus signature cannot describe a type that
    // contains itself. The builder takes over the floating child, so nothing has to be released
    // here.
    g_variant_builder_add(&list, "v", layout(child, names));
  }
  // Id 0 is the protocol's name for the root of the menu; the other nodes go out under their rid.
  const auto id = static_cast<gint32>(node.entry != nullptr ? node.entry->rid : 0);
  return g_variant_new("(i@a{sv}@av)", id, properties(node, names), g_variant_builder_end(&list));
}

// Copies the strings, because the format lends pointers into `strv`, which a caller may release as
// soon as this returns.
std::vector<std::string> texts(GVariant* strv) {
  std::vector<std::string> out;
  GVariantIter it;
  const char* s = nullptr;
  g_variant_iter_init(&it, strv);
  while (g_variant_iter_next(&it, "&s", &s)) out.emplace_back(s);
  return out;
}

// The menu of a tray icon without one: nothing but itself.
const policy::TrayMenu& menu_of(const std::shared_ptr<const policy::TrayMenu>& menu) {
  // The result refers either to this static or to what `menu` owns, so the caller must keep its
  // shared pointer for as long as it uses the reference.
  static const policy::TrayMenu kNone{MenuView{}, {}};
  return menu ? *menu : kNone;
}

// Runs `fn` on the main thread.
void on_main(std::function<void()> fn) {
  using Fn = std::function<void()>;
  // The function travels as a raw pointer that the source owns. The destroy callback deletes it
  // after the run, and also if the source is removed before it ever ran.
  g_idle_add_full(
      G_PRIORITY_DEFAULT_IDLE,
      +[](gpointer data) {
        (*static_cast<Fn*>(data))();
        return G_SOURCE_REMOVE;
      },
      std::make_unique<Fn>(std::move(fn)).release(),
      +[](gpointer data) { std::unique_ptr<Fn>(static_cast<Fn*>(data)); });
}

// Answers an Event or EventGroup call; the items it chose.
std::vector<Rid> take_events(const policy::TrayMenu& menu, const std::string& method,
                             GVariant* params, GDBusMethodInvocation* call) {
  // The events point into `params`, which lives until the call is answered.
  std::vector<policy::TrayMenuEvent> events;
  gint32 id = 0;
  const char* kind = nullptr;
  if (method == "Event") {
    // The null pointers skip the event's data and timestamp, which are not used.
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
  policy::TrayMenuEvents taken = menu.take(events);
  // The call fails only if events were sent and none of them found an item. An empty group
  // therefore gets a normal reply.
  if (!events.empty() && !taken.any_found) {
    g_dbus_method_invocation_return_error(call, G_DBUS_ERROR, G_DBUS_ERROR_INVALID_ARGS,
                                          "no such menu item");
  } else if (method == "Event") {
    g_dbus_method_invocation_return_value(call, nullptr);
  } else {
    // The 4 is the size in bytes of one int32 in the errors array.
    g_dbus_method_invocation_return_value(
        call,
        g_variant_new("(@ai)", g_variant_new_fixed_array(G_VARIANT_TYPE_INT32, taken.errors.data(),
                                                         taken.errors.size(), 4)));
  }
  // The reply has given up the invocation, so `events` may point at freed strings from here on;
  // only item ids leave the function.
  return std::move(taken.clicked);
}

}  // namespace

// A read of a tray menu: what its answer is made from, away from the main thread.
struct DbusMenuRead {
  std::shared_ptr<const policy::TrayMenu> menu;  // none: the icon has no menu
  // Taken together with `menu`, so the revision in a GetLayout reply belongs to the tree sent with
  // it.
  guint32 revision = 0;
  std::string method;  // GetLayout, GetGroupProperties or EventGroup
  // A reference of its own keeps the arguments readable even after the reply has released `call`.
  GVariantPtr params;
  // Needs exactly one reply: the GDBus return functions take over the invocation, so it must not
  // be touched afterwards.
  GDBusMethodInvocation* call = nullptr;         // answered by `answer`
  std::function<void(std::vector<Rid>)> chosen;  // EventGroup: the items clicked
};

namespace {

// Answers `read` (on the reader thread: it touches nothing but what it holds, and hands the
// items chosen to `chosen`).
void answer(DbusMenuRead& read) {
  const policy::TrayMenu& menu = menu_of(read.menu);
  if (read.method == "EventGroup") {
    std::vector<Rid> chosen = take_events(menu, read.method, read.params.get(), read.call);
    // A group that chose nothing posts nothing, which spares the main thread a wakeup.
    if (!chosen.empty()) read.chosen(std::move(chosen));
    return;
  }
  if (read.method == "GetLayout") {
    gint32 parent = 0, depth = -1;
    GVariant* names_v = nullptr;
    g_variant_get(read.params.get(), "(ii@as)", &parent, &depth, &names_v);
    const auto names = texts(GVariantPtr(names_v).get());
    const auto tree = menu.layout(parent, depth, wanted(names, "icon-data"));
    // No tree means that `parent` is not in this snapshot, as can happen with an id the tray kept
    // from an earlier layout.
    if (!tree) {
      return g_dbus_method_invocation_return_error(read.call, G_DBUS_ERROR,
                                                   G_DBUS_ERROR_INVALID_ARGS, "no such menu item");
    }
    return g_dbus_method_invocation_return_value(
        read.call, g_variant_new("(u@(ia{sv}av))", read.revision, layout(*tree, names)));
  }
  // GetGroupProperties is what remains, since on_call queues just three methods.
  GVariant* ids_raw = nullptr;
  GVariant* names_raw = nullptr;
  g_variant_get(read.params.get(), "(@ai@as)", &ids_raw, &names_raw);
  // The @ formats hand over full references, which these pointers now own.
  const GVariantPtr ids_v(ids_raw), names_v(names_raw);
  const auto names = texts(names_v.get());
  gsize n = 0;
  // The ids are read in place, so `ids_v` must stay alive until the group has been looked up.
  const auto* ids = static_cast<const gint32*>(g_variant_get_fixed_array(ids_v.get(), &n, 4));
  GVariantBuilder out;
  g_variant_builder_init(&out, G_VARIANT_TYPE("a(ia{sv})"));
  for (const auto& node : menu.group({ids, n}, wanted(names, "icon-data"))) {
    g_variant_builder_add(&out, "(i@a{sv})",
                          static_cast<gint32>(node.entry != nullptr ? node.entry->rid : 0),
                          properties(node, names));
  }
  // Given the builder's address, g_variant_new ends it and takes its contents, so it needs no
  // clearing.
  g_dbus_method_invocation_return_value(read.call, g_variant_new("(a(ia{sv}))", &out));
}

}  // namespace

DbusMenuReader::DbusMenuReader() : thread_([this] { run(); }) {}

DbusMenuReader::~DbusMenuReader() {
  {
    const std::lock_guard lock(mutex_);
    // Set under the lock, so the thread cannot test the condition, miss this change and then sleep
    // through the notification.
    ending_ = true;
  }
  wake_.notify_one();
  // The thread uses the mutex and the queue until it returns, so they must not be destroyed before
  // this.
  thread_.join();
}

void DbusMenuReader::push(std::unique_ptr<DbusMenuRead> read) {
  {
    const std::lock_guard lock(mutex_);
    reads_.push_back(std::move(read));
  }
  wake_.notify_one();
}

void DbusMenuReader::run() {
  // Woken by the main thread, it does not take that thread's processor from it.
  const sched_param batch{};
  // On Linux 0 means the calling thread, so the others keep their scheduling. SCHED_BATCH demands
  // priority 0, which the zeroed struct supplies. If the call fails, the reads are still answered,
  // under normal scheduling.
  sched_setscheduler(0, SCHED_BATCH, &batch);
  for (;;) {
    std::unique_lock lock(mutex_);
    wake_.wait(lock, [this] { return ending_ || !reads_.empty(); });
    // After the wait an empty queue can only mean that the end was asked for. With reads left the
    // loop goes on even then, so each caller gets its reply first.
    if (reads_.empty()) return;
    std::unique_ptr<DbusMenuRead> read = std::move(reads_.front());
    reads_.pop_front();
    // Released before answering, so a push from the main thread waits at most for a queue
    // operation and not for a reply being built.
    lock.unlock();
    answer(*read);
  }
}

DbusMenu::DbusMenu(DbusMenuReader& reader, Chosen chosen)
    : reader_(reader),
      chosen_(std::move(chosen)),
      node_(g_dbus_node_info_new_for_xml(kIntrospection, nullptr)) {}

bool DbusMenu::put_on(GDBusConnection* bus, const char* path, GError** error) {
  // The null entry is the property setter; the interface declares all its properties read-only.
  static const GDBusInterfaceVTable kCalls = {on_call, on_property, nullptr, {}};
  // The registration holds a bare `this`, so it must end before the object does; the destructor
  // sees to that through withdraw.
  object_ = g_dbus_connection_register_object(bus, path, node_->interfaces[0], &kCalls, this,
                                              nullptr, error);
  // Zero is GDBus's mark of failure. The bus and path stay unset then, and layout_changed sends
  // nothing.
  if (object_ == 0) return false;
  bus_ = retain(bus);
  path_ = path;
  return true;
}

// May be called repeatedly or with nothing exported. Reads already queued are still answered,
// since they hold their own menu and invocation.
void DbusMenu::withdraw() {
  if (object_ != 0) g_dbus_connection_unregister_object(bus_.get(), object_);
  object_ = 0;
  bus_.reset();
}

void DbusMenu::layout_changed() {
  // Counted even while off the bus, so a changed layout does not reappear under its old number
  // after a later put_on. The 0 in the signal names the root: the whole menu is to be read again.
  ++revision_;
  if (!bus_) return;
  g_dbus_connection_emit_signal(bus_.get(), nullptr, path_.c_str(), kDbusMenuInterface,
                                "LayoutUpdated", g_variant_new("(ui)", revision_, 0), nullptr);
}

GVariant* DbusMenu::on_property(GDBusConnection*, const char*, const char*, const char*,
                                const char* name, GError**, gpointer) {
  const std::string n(name);
  if (n == "Version") return g_variant_new_uint32(3);
  if (n == "TextDirection") return g_variant_new_string("ltr");
  if (n == "Status") return g_variant_new_string("normal");
  return g_variant_new_strv(nullptr, 0);  // IconThemePath
}

void DbusMenu::on_call(GDBusConnection*, const char*, const char*, const char*, const char* method,
                       GVariant* params, GDBusMethodInvocation* call, gpointer data) {
  auto* self = static_cast<DbusMenu*>(data);
  // Kept for the call: a choice may change or close the menu.
  const std::shared_ptr<const policy::TrayMenu> shown = self->menu_;
  const policy::TrayMenu& menu = menu_of(shown);
  const std::string m(method);
  const auto invalid = [&](const char* what) {
    g_dbus_method_invocation_return_error(call, G_DBUS_ERROR, G_DBUS_ERROR_INVALID_ARGS, "%s",
                                          what);
  };
  if (m == "GetLayout" || m == "GetGroupProperties" || m == "EventGroup") {
    // Answered by the reader thread from this state of the menu: a menu of hundreds of items
    // takes milliseconds to put into an answer, a group of events as many as it has thousands
    // of events, and the window's thread does not wait for either. The items chosen come back
    // to it.
    auto read = std::make_unique<DbusMenuRead>(
        DbusMenuRead{shown, self->revision_, m, GVariantPtr(g_variant_ref(params)), call,
                     [chosen = self->chosen_](std::vector<Rid> items) {
                       // Runs on the reader thread. It carries a copy of the handler rather than
                       // `self`, because the DbusMenu may be gone before the read is answered.
                       on_main([chosen, items = std::move(items)] {
                         for (const Rid rid : items) chosen(rid);
                       });
                     }});
    self->reader_.push(std::move(read));
  } else if (m == "GetProperty") {
    gint32 id = 0;
    const char* name = nullptr;
    g_variant_get(params, "(i&s)", &id, &name);
    const auto found = menu.group({&id, 1}, std::string_view(name) == "icon-data");
    if (found.empty()) return invalid("no such menu item");
    const std::vector<std::string> only{name};
    const GVariantPtr props(g_variant_ref_sink(properties(found[0], only)));
    const GVariantPtr value(g_variant_lookup_value(props.get(), name, nullptr));
    // Properties that do not apply to an item are absent from the dictionary, so asking a
    // separator for toggle-state ends here.
    if (!value) return invalid("no such property");
    // The lookup took the value out of its variant, and the method's result type is a variant, so
    // it is wrapped again.
    g_dbus_method_invocation_return_value(
        call, g_variant_new("(@v)", g_variant_new_variant(value.get())));
  } else if (m == "Event") {
    // The reply is given before this returns, so the handler's running time does not hold it back.
    // Neither `call` nor `params` may be used below.
    const std::vector<Rid> items = take_events(menu, m, params, call);
    // Last, and with a copy of its own: a choice may change or close the menu.
    const Chosen chosen = self->chosen_;
    for (const Rid rid : items) chosen(rid);
  } else if (m == "AboutToShow") {
    // False tells the tray that it need not fetch the layout again before showing it; changes are
    // announced by LayoutUpdated instead.
    g_dbus_method_invocation_return_value(call, g_variant_new("(b)", FALSE));
  } else {  // AboutToShowGroup
    // Two empty lists: no item needs an update, and no id is reported as unknown.
    g_dbus_method_invocation_return_value(
        call, g_variant_new("(@ai@ai)", g_variant_new_array(G_VARIANT_TYPE_INT32, nullptr, 0),
                            g_variant_new_array(G_VARIANT_TYPE_INT32, nullptr, 0)));
  }
}

}  // namespace veloran::shell::gtk

// The desktop's colour-scheme preference, read from the portal's Settings interface or from
// GNOME's GSettings, and handed to GTK as its dark variant.
#include "shell/gtk/window/color_scheme.hpp"

#include <string>

#include "veloran/build_config.hpp"

namespace veloran::shell::gtk {
namespace {

constexpr const char* kPortal = "org.freedesktop.portal.Desktop";
constexpr const char* kPortalPath = "/org/freedesktop/portal/desktop";
constexpr const char* kSettings = "org.freedesktop.portal.Settings";
constexpr const char* kNamespace = "org.freedesktop.appearance";
constexpr const char* kGnomeSchema = "org.gnome.desktop.interface";
constexpr const char* kKey = "color-scheme";
constexpr const char* kDarkVariant = "gtk-application-prefer-dark-theme";

// A value as the policy takes it. Read, the method of portals older than ReadOne, answers the
// value inside one more variant; every such wrapping is taken off.
policy::SettingValue setting_value(GVariant* value) {
  // The extra reference is v's own to drop, so the caller's value stays valid. A ReadOne answer
  // holding uint32 1 arrives here as a variant around it and takes one turn of the loop; the same
  // from Read is wrapped twice and takes two; a GSettings string takes none.
  GVariantPtr v(g_variant_ref(value));
  while (g_variant_is_of_type(v.get(), G_VARIANT_TYPE_VARIANT)) {
    v.reset(g_variant_get_variant(v.get()));
  }
  if (g_variant_is_of_type(v.get(), G_VARIANT_TYPE_UINT32)) return g_variant_get_uint32(v.get());
  if (g_variant_is_of_type(v.get(), G_VARIANT_TYPE_STRING)) {
    return std::string(g_variant_get_string(v.get(), nullptr));
  }
  // A value of another type is still an answer, so it is passed on as such and portal_said lets
  // the policy judge whether it is usable.
  return policy::OtherValue{};
}

// Reads GTK's live property, the same one apply() writes, so the result means the user's own
// preference only until the first write.
bool dark_variant_now() {
  gboolean dark = FALSE;
  g_object_get(gtk_settings_get_default(), kDarkVariant, &dark, nullptr);
  return dark != FALSE;
}

}  // namespace

DesktopColorScheme::DesktopColorScheme(GDBusConnection* bus)
    : bus_(retain(bus)), cancellable_(adopt(g_cancellable_new())) {
  // Taken before any source can answer: once apply() has run, the property holds the desktop's
  // choice and could no longer tell what the user had set.
  user_.prefers_dark = dark_variant_now();
  const char* gtk_theme = g_getenv("GTK_THEME");
  user_.gtk_theme = gtk_theme != nullptr ? gtk_theme : "";
  if (bus_ == nullptr) {
    follow_gnome();
    return;
  }
  // Subscribed before the first read, so a change made while the read is under way is not missed.
  // The namespace is matched as the signal's first argument, which leaves the key for on_changed
  // to check.
  subscription_ = g_dbus_connection_signal_subscribe(
      bus_.get(), kPortal, kSettings, "SettingChanged", kPortalPath, kNamespace,
      G_DBUS_SIGNAL_FLAGS_NONE, on_changed, this, nullptr);
  read("ReadOne", on_read_one);
}

DesktopColorScheme::~DesktopColorScheme() {
  // A read still under way then ends with the cancelled error, on which finish_read returns
  // without touching this object.
  g_cancellable_cancel(cancellable_.get());
  if (subscription_ != 0) g_dbus_connection_signal_unsubscribe(bus_.get(), subscription_);
}

// The expected reply type makes GDBus turn a reply of any other shape into an error, so
// finish_read sees it as a null reply. The callback gets a bare pointer to this object, which is
// why each call carries the cancellable.
void DesktopColorScheme::read(const char* method, GAsyncReadyCallback done) {
  g_dbus_connection_call(bus_.get(), kPortal, kPortalPath, kSettings, method,
                         g_variant_new("(ss)", kNamespace, kKey), G_VARIANT_TYPE("(v)"),
                         G_DBUS_CALL_FLAGS_NONE, -1, cancellable_.get(), done, this);
}

void DesktopColorScheme::on_read_one(GObject* bus, GAsyncResult* result, gpointer self) {
  finish_read(bus, result, self, true);
}

void DesktopColorScheme::on_read(GObject* bus, GAsyncResult* result, gpointer self) {
  finish_read(bus, result, self, false);
}

// No answer (no portal, one without the setting, a reply of another shape) leaves the portal out.
void DesktopColorScheme::finish_read(GObject* bus, GAsyncResult* result, gpointer self,
                                     bool read_one) {
  GErrorOut error;
  const GVariantPtr reply(
      g_dbus_connection_call_finish(G_DBUS_CONNECTION(bus), result, error.out()));
  // This check has to come before self is used, because the destructor cancels and the object may
  // be gone by now.
  if (g_error_matches(error.get(), G_IO_ERROR, G_IO_ERROR_CANCELLED)) return;
  auto* scheme = static_cast<DesktopColorScheme*>(self);
  // A portal from before ReadOne has Read.
  if (read_one && g_error_matches(error.get(), G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_METHOD)) {
    scheme->read("Read", on_read);
    return;
  }
  if (reply == nullptr) {
    scheme->portal_said(std::nullopt);
    return;
  }
  const GVariantPtr value(g_variant_get_child_value(reply.get(), 0));
  scheme->portal_said(setting_value(value.get()));
}

void DesktopColorScheme::on_changed(GDBusConnection*, const char*, const char*, const char*,
                                    const char*, GVariant* parameters, gpointer self) {
  if (!g_variant_is_of_type(parameters, G_VARIANT_TYPE("(ssv)"))) return;
  const char* name_space = nullptr;
  const char* key = nullptr;
  GVariant* raw = nullptr;
  // The two strings are borrowed from parameters, while the inner value comes with a new reference
  // that the holder below releases on every return.
  g_variant_get(parameters, "(&s&sv)", &name_space, &key, &raw);
  const GVariantPtr value(raw);
  if (g_strcmp0(name_space, kNamespace) != 0 || g_strcmp0(key, kKey) != 0) return;
  static_cast<DesktopColorScheme*>(self)->portal_said(setting_value(value.get()));
}

// Takes each portal answer, first or later, in place of the one before. An absent or unusable one
// also starts GNOME's setting, which stays followed even if the portal answers usefully
// afterwards; the policy then picks between the two sources.
void DesktopColorScheme::portal_said(std::optional<policy::SettingValue> value) {
  sources_.portal = std::move(value);
  if (!sources_.portal || !policy::portal_scheme(*sources_.portal)) follow_gnome();
  apply();
}

// GNOME's setting, where its schema is installed with the key (GSettings ends the program on a
// schema or key it does not have).
void DesktopColorScheme::follow_gnome() {
  // Every unusable portal answer leads here again, so an existing connection is kept rather than
  // doubled.
  if (gnome_ != nullptr) return;
  GSettingsSchemaSource* source = g_settings_schema_source_get_default();
  if (source == nullptr) return;
  GSettingsSchema* schema = g_settings_schema_source_lookup(source, kGnomeSchema, TRUE);
  if (schema == nullptr) return;
  if (g_settings_schema_has_key(schema, kKey)) {
    gnome_ = adopt(g_settings_new_full(schema, nullptr, nullptr));
  }
  g_settings_schema_unref(schema);
  if (gnome_ == nullptr) return;
  // A plain function pointer, so the same code serves as the signal handler and as the direct
  // first read below.
  const auto changed = +[](GSettings* settings, const char*, gpointer self) {
    auto* scheme = static_cast<DesktopColorScheme*>(self);
    const GVariantPtr value(g_settings_get_value(settings, kKey));
    scheme->sources_.gnome = setting_value(value.get());
    scheme->apply();
  };
  gnome_changed_ = connect(gnome_.get(), "changed::color-scheme", changed, this);
  // Read after connecting, because GSettings promises change signals for a key only once it has
  // been read with a handler in place. This also applies the present value.
  changed(gnome_.get(), kKey, this);
}

void DesktopColorScheme::apply() {
  const bool dark = policy::dark_variant(user_, policy::desktop_scheme(sources_));
  // Compared with GTK's own state, so repeated answers, or the second apply() after follow_gnome
  // has already run one, set nothing and notify nobody.
  if (dark == dark_variant_now()) return;
  g_object_set(gtk_settings_get_default(), kDarkVariant, dark ? TRUE : FALSE, nullptr);
  if (build::kTestBuild) g_printerr("color scheme: %s\n", dark ? "dark" : "light");
}

}  // namespace veloran::shell::gtk

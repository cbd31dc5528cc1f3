#pragma once
// Light or dark on a Linux desktop. The desktop says what it prefers through its portal (the
// `org.freedesktop.appearance` setting `color-scheme`) or, where no portal answers, through
// GNOME's own setting (`org.gnome.desktop.interface` `color-scheme`). The window follows it by
// asking GTK for its theme's dark variant, which the engine also reads for the page's
// `prefers-color-scheme`; what the user set for GTK themselves stays as they set it.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace veloran::shell::gtk::policy {

enum class SchemePreference { none, dark, light };

// A setting's value as the desktop answered it: a number, a text, or anything else.
struct OtherValue {};
using SettingValue = std::variant<OtherValue, std::uint32_t, std::string>;

// The portal's value: 0 no preference, 1 dark, 2 light, and any other number no preference (as
// the portal documents it, leaving room for more). Nothing when it is not a number of that type:
// the portal did not answer usably.
std::optional<SchemePreference> portal_scheme(const SettingValue& value);

// GNOME's value: 'default', 'prefer-dark', 'prefer-light'; any other text no preference. Nothing
// when it is not a text.
std::optional<SchemePreference> gnome_scheme(const SettingValue& value);

// What the desktop answered, each source on its own; nothing where it did not answer (no portal,
// no GNOME schema installed).
struct SchemeSources {
  std::optional<SettingValue> portal;
  std::optional<SettingValue> gnome;
};

// The portal's preference when it gave a usable one, else GNOME's, else none.
SchemePreference desktop_scheme(const SchemeSources& sources);

// What the user chose for GTK themselves, as it stood before the application changed anything.
struct UserTheme {
  bool prefers_dark = false;  // gtk-application-prefer-dark-theme (settings.ini)
  std::string gtk_theme;      // the GTK_THEME variable, which GTK takes over any setting
};

// Whether to ask GTK for the dark variant (gtk-application-prefer-dark-theme): always when the
// user asked for it, and when the desktop prefers dark. Under a GTK_THEME of the user's, GTK reads
// no variant setting, so the user's own value stays and the desktop changes nothing.
bool dark_variant(const UserTheme& user, SchemePreference desktop);

// Whether the window shows dark, judged as GTK and the engine judge it from GTK's settings: the
// dark variant asked for, a theme named "NAME-dark", or a GTK_THEME of "NAME:dark".
bool shows_dark(bool prefers_dark, std::string_view theme_name, std::string_view gtk_theme);

}  // namespace veloran::shell::gtk::policy

/*
 * Pure decisions with no toolkit calls: two readers turn a desktop answer into a preference or
 * nothing, desktop_scheme tries them in order, and dark_variant weighs the outcome against the
 * user's own choice. Nothing and none differ: nothing passes the question to the next source, none
 * settles it.
 */
#include "shell/gtk/policy/color_scheme.hpp"

namespace veloran::shell::gtk::policy {

std::optional<SchemePreference> portal_scheme(const SettingValue& value) {
  const auto* number = std::get_if<std::uint32_t>(&value);
  if (number == nullptr) return std::nullopt;
  switch (*number) {
    case 1:
      return SchemePreference::dark;
    case 2:
      return SchemePreference::light;
    default:
      return SchemePreference::none;
  }
}

std::optional<SchemePreference> gnome_scheme(const SettingValue& value) {
  const auto* text = std::get_if<std::string>(&value);
  if (text == nullptr) return std::nullopt;
  if (*text == "prefer-dark") return SchemePreference::dark;
  if (*text == "prefer-light") return SchemePreference::light;
  return SchemePreference::none;
}

SchemePreference desktop_scheme(const SchemeSources& sources) {
  if (sources.portal) {
    // A portal value of 0 reads as none, which is returned here, so a GNOME value of prefer-dark
    // is then not consulted.
    if (const auto p = portal_scheme(*sources.portal)) return *p;
  }
  if (sources.gnome) {
    if (const auto g = gnome_scheme(*sources.gnome)) return *g;
  }
  return SchemePreference::none;
}

bool dark_variant(const UserTheme& user, SchemePreference desktop) {
  if (!user.gtk_theme.empty()) return user.prefers_dark;
  return user.prefers_dark || desktop == SchemePreference::dark;
}

bool shows_dark(bool prefers_dark, std::string_view theme_name, std::string_view gtk_theme) {
  return prefers_dark || theme_name.ends_with("-dark") || gtk_theme.ends_with(":dark");
}

}  // namespace veloran::shell::gtk::policy

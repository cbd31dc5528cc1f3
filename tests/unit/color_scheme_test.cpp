// Light or dark on a Linux desktop: what the portal's and GNOME's answers mean, which one wins,
// and what the user's own GTK settings keep.
#include "shell/gtk/policy/color_scheme.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace veloran::shell::gtk::policy {
namespace {

using P = SchemePreference;

const char* name(P p) {
  switch (p) {
    case P::none:
      return "none";
    case P::dark:
      return "dark";
    case P::light:
      return "light";
  }
  return "?";
}

std::string name(const std::optional<SettingValue>& v) {
  if (!v) return "no answer";
  if (const auto* n = std::get_if<std::uint32_t>(&*v)) return "u" + std::to_string(*n);
  if (const auto* t = std::get_if<std::string>(&*v)) return "'" + *t + "'";
  return "other";
}

// Each source's values, with the unusable ones (another type) falling through to the next
// source and unknown ones of the right type meaning no preference.
TEST(ColorScheme, ThePortalWinsWhenItAnswersUsablyElseGnome) {
  const std::optional<SettingValue> none;
  const struct {
    std::optional<SettingValue> portal, gnome;
    P expected;
  } cases[] = {
      {none, none, P::none},
      {SettingValue(0u), none, P::none},
      {SettingValue(1u), none, P::dark},
      {SettingValue(2u), none, P::light},
      {SettingValue(3u), none, P::none},  // a value from a later portal
      {SettingValue(0xffffffffu), none, P::none},
      // The portal's word stands, "no preference" too, whatever GNOME says.
      {SettingValue(0u), SettingValue(std::string("prefer-dark")), P::none},
      {SettingValue(2u), SettingValue(std::string("prefer-dark")), P::light},
      {SettingValue(1u), SettingValue(std::string("prefer-light")), P::dark},
      // No portal: GNOME's setting.
      {none, SettingValue(std::string("default")), P::none},
      {none, SettingValue(std::string("prefer-dark")), P::dark},
      {none, SettingValue(std::string("prefer-light")), P::light},
      {none, SettingValue(std::string("Prefer-Dark")), P::none},
      {none, SettingValue(std::string("")), P::none},
      // A portal answer of another type is no answer.
      {SettingValue(OtherValue{}), SettingValue(std::string("prefer-dark")), P::dark},
      {SettingValue(std::string("prefer-light")), SettingValue(std::string("prefer-dark")),
       P::dark},
      {SettingValue(std::string("1")), none, P::none},
      // ... and GNOME's likewise.
      {none, SettingValue(1u), P::none},
      {none, SettingValue(OtherValue{}), P::none},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(desktop_scheme({c.portal, c.gnome}), c.expected)
        << "portal " << name(c.portal) << ", gnome " << name(c.gnome) << ": expected "
        << name(c.expected);
  }
}

// The desktop decides unless the user chose for GTK themselves: their dark variant stays dark
// under any preference, and a GTK_THEME of theirs leaves the variant setting as they had it.
TEST(ColorScheme, TheDarkVariantFollowsTheDesktopUnlessTheUserChose) {
  const struct {
    bool user_dark;
    const char* gtk_theme;
    P desktop;
    bool expected;
  } cases[] = {
      {false, "", P::none, false},
      {false, "", P::light, false},
      {false, "", P::dark, true},
      {true, "", P::none, true},
      {true, "", P::light, true},
      {true, "", P::dark, true},
      {false, "Adwaita", P::dark, false},
      {false, "Adwaita:dark", P::light, false},  // dark all the same: GTK_THEME says so
      {true, "Adwaita", P::light, true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(dark_variant({c.user_dark, c.gtk_theme}, c.desktop), c.expected)
        << "user " << c.user_dark << ", GTK_THEME '" << c.gtk_theme << "', desktop "
        << name(c.desktop);
  }
}

// What the window shows, as the engine tells the page.
TEST(ColorScheme, ShowsDarkByTheVariantTheThemeNameOrGtkTheme) {
  const struct {
    bool prefers_dark;
    const char* theme_name;
    const char* gtk_theme;
    bool expected;
  } cases[] = {
      {false, "Adwaita", "", false},        {true, "Adwaita", "", true},
      {false, "Adwaita-dark", "", true},    {false, "Adwaita-Dark", "", false},
      {false, "darkness", "", false},       {false, "Adwaita", "Adwaita:dark", true},
      {false, "Adwaita", "Adwaita", false}, {false, "", "", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(shows_dark(c.prefers_dark, c.theme_name, c.gtk_theme), c.expected)
        << c.prefers_dark << " '" << c.theme_name << "' '" << c.gtk_theme << "'";
  }
}

}  // namespace
}  // namespace veloran::shell::gtk::policy

#pragma once
// Window and monitor geometry from GDK, in physical pixels, as the window and web view services
// report it. Positions come from X11; Wayland does not tell clients where their windows are.
#include <gtk/gtk.h>

#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "core/result.hpp"

namespace veloran::shell::gtk::geometry {

using Json = veloran::Result<nlohmann::json, std::string>;

nlohmann::json size_json(double width, double height);
nlohmann::json position_json(double x, double y);
nlohmann::json monitor_json(GdkMonitor* monitor);

// The window's surface origin on the screen, logical pixels; nothing where the desktop hides it.
std::optional<graphene_point_t> surface_origin(GtkWindow* window);

// Where `widget` sits on the screen (physical pixels), or the reason it cannot be known.
Json screen_position(GtkWidget* widget, GtkWindow* window);

Json cursor_position(GtkWindow* window);

}  // namespace veloran::shell::gtk::geometry

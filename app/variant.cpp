/*
 * Turns a bundle identifier into the address to open, in two steps: identifier to variant, then
 * variant to path.
 */
#include "app/variant.hpp"

namespace veloran::app {

Variant variant_for(std::string_view identifier) {
  if (identifier == "com.tarrowbyworks.velorancalendar") return Variant::Calendar;
  if (identifier == "com.tarrowbyworks.veloranchat") return Variant::Chat;
  return Variant::Workspace;
}

std::string_view variant_path(Variant variant) {
  switch (variant) {
    case Variant::Calendar:
      return "/calendarapp/";
    case Variant::Chat:
      return "/chatapp/";
    case Variant::Workspace:
      break;
  }
  return "/";
}

// The path brings its own leading "/", so an origin that ended in "/" would give a doubled slash.
std::string address_for(std::string_view workspace_origin, std::string_view identifier) {
  return std::string(workspace_origin) + std::string(variant_path(variant_for(identifier)));
}

}  // namespace veloran::app

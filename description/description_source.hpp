#pragma once
// The build-time values of one variant's application description, as the generator emits them.
// Everything here is constant data of the executable.
#include <optional>
#include <span>
#include <string_view>

#include "core/description.hpp"

namespace veloran {

struct DescriptionSource {
  std::optional<std::string_view> product_name;
  std::optional<std::string_view> version;
  std::string_view identifier;
  bool global_page_api = false;
  bool tray_icon = false;
  std::optional<std::string_view> content_security_policy;
  bool freeze_prototype = false;
  std::string_view page_folder;
  std::optional<std::string_view> dev_server_url;
  bool packaging_active = false;
  std::string_view package_formats;
  std::span<const std::string_view> icons;
  std::optional<std::string_view> copyright;
  std::optional<std::string_view> publisher;
  std::string_view authors;
  std::string_view description;
  std::string_view package_name;
  RgbaImage default_window_icon;
  AssetTable assets;
  std::span<const PageScriptSource> page_api_scripts;
  std::string_view permission_text;   // the readable page-permission list
  std::string_view workspace_origin;  // "https://host[:port]"
};

namespace generated {
// The source of this executable's variant.
const DescriptionSource& description_source();

// The source of each variant, from its description/VARIANT.json.
namespace calendar {
const DescriptionSource& description_source();
}
namespace chat {
const DescriptionSource& description_source();
}
namespace workspace {
const DescriptionSource& description_source();
}
}  // namespace generated

}  // namespace veloran

#pragma once
// The application description: the one build-time record of who the application is and how the
// window shell is set up for it. Created once at start, handed to the shell by value, read-only
// afterwards. Constant data of the build (icon pixels, stored pages, page scripts, fixed package
// texts) is referred to, never copied.
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/permissions/permissions.hpp"
#include "core/semver.hpp"

namespace veloran {

// Raw image in straight (not premultiplied) RGBA, 8 bits a channel, rows top to bottom.
struct RgbaImage {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::span<const std::uint8_t> rgba;

  // Whether the pixels fill the size: four bytes for each pixel, and a width of at least one.
  bool complete() const { return width != 0 && rgba.size() == std::size_t{width} * height * 4; }
};

// One stored file of the local page folder; `key` is "/" + path inside the folder.
struct StoredAsset {
  std::string_view key;
  std::span<const std::uint8_t> brotli;  // a Brotli stream that decodes to the file
};

// The local asset table: the page folder's files, looked up by exact, case-sensitive key.
struct AssetTable {
  std::span<const StoredAsset> entries;

  const StoredAsset* find(std::string_view key) const {
    for (const auto& e : entries) {
      if (e.key == key) return &e;
    }
    return nullptr;
  }
};

// A page script that the shell adds to pages.
struct PageScriptSource {
  std::string_view name;    // a label for diagnostics (its file name)
  std::string_view source;  // the script text, in the executable's constant data
};

struct WindowConfig {
  std::string label;
};

struct AppSettings {
  std::vector<WindowConfig> windows;  // windows the shell creates before the start-up hook
  bool global_page_api = false;
  bool tray_icon = false;
  bool private_window_api = false;
  bool linux_app_id_from_identifier = false;
};

struct SecuritySettings {
  std::optional<std::string> content_security_policy;
  bool freeze_prototype = false;
  bool local_file_protocol = false;
  std::vector<std::string> local_file_paths;
  bool page_isolation = false;
  std::vector<std::string> capabilities;
  std::map<std::string, std::string> extra_response_headers;
};

struct BuildSettings {
  std::string page_folder;
  std::optional<std::string> dev_server_url;
};

struct PackagingSettings {
  bool active = false;
  std::string formats;  // "all": every format the packager offers on the platform
  std::vector<std::string> icons;
  std::optional<std::string> copyright;
  std::optional<std::string> publisher;
};

struct PackageInfo {
  std::string name;
  SemVer version;
  std::string_view authors;
  std::string_view description;
  std::string_view package_name;
};

struct Description {
  std::optional<std::string> product_name;
  std::optional<std::string> version;
  std::string identifier;  // bundle identifier, reverse-domain form

  AppSettings app;
  SecuritySettings security;
  BuildSettings build;
  PackagingSettings packaging;
  std::map<std::string, std::string> service_settings;  // service name -> JSON text

  PackageInfo package;
  RgbaImage default_window_icon;
  std::optional<RgbaImage> app_icon;
  AssetTable assets;
  std::vector<PageScriptSource> page_api_scripts;
  permissions::PermissionList permissions;

  // The product's name as windows and messages show it: `product_name`, or "Veloran" for a
  // description without one.
  std::string shown_name() const { return product_name.value_or(std::string("Veloran")); }
};

}  // namespace veloran

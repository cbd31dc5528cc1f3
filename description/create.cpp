#include "description/create.hpp"

namespace veloran {
namespace {

std::optional<std::string> owned(std::optional<std::string_view> v) {
  if (!v) return std::nullopt;
  return std::string(*v);
}

}  // namespace

Result<Description, std::string> create_description(const DescriptionSource& source) {
  Description d;

  // Identity.
  d.product_name = owned(source.product_name);
  d.version = owned(source.version);
  d.identifier = std::string(source.identifier);

  // Settings.
  d.app.global_page_api = source.global_page_api;
  d.app.tray_icon = source.tray_icon;
  d.security.content_security_policy = owned(source.content_security_policy);
  d.security.freeze_prototype = source.freeze_prototype;
  d.build.page_folder = std::string(source.page_folder);
  d.build.dev_server_url = owned(source.dev_server_url);
  d.packaging.active = source.packaging_active;
  d.packaging.formats = std::string(source.package_formats);
  for (std::string_view icon : source.icons) d.packaging.icons.emplace_back(icon);
  d.packaging.copyright = owned(source.copyright);
  d.packaging.publisher = owned(source.publisher);

  // Package information: the name is the product name; the version must be a semantic version.
  d.package.name = d.product_name.value_or(std::string());
  const std::string_view version_text = source.version.value_or(std::string_view("0.0.0"));
  auto version = parse_semver(version_text);
  if (!version) {
    return unexpected("invalid version \"" + std::string(version_text) +
                      "\": " + std::move(version).error());
  }
  d.package.version = std::move(*version);
  d.package.authors = source.authors;
  d.package.description = source.description;
  d.package.package_name = source.package_name;

  // Page permissions: every listed command for local pages and the workspace, in "main".
  auto permission_source = permissions::parse_permission_source(source.permission_text);
  if (!permission_source) {
    return unexpected("invalid page permissions: " + std::move(permission_source).error());
  }
  auto permission_list =
      permissions::build_permission_list(source.workspace_origin, *permission_source);
  if (!permission_list) {
    return unexpected("invalid page permissions: " + std::move(permission_list).error());
  }
  d.permissions = std::move(*permission_list);

  // Constant data, referred to in place.
  d.default_window_icon = source.default_window_icon;
  d.assets = source.assets;
  d.page_api_scripts.assign(source.page_api_scripts.begin(), source.page_api_scripts.end());
  return d;
}

Result<Description, std::string> create_description() {
  return create_description(generated::description_source());
}

}  // namespace veloran

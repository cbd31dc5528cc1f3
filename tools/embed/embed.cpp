// Build-time generator: turns the per-variant description source, its page folder, its first PNG
// icon and the page scripts into C++ constant data.
//
//   veloran-embed description --variant NAME --source FILE --root DIR --workspace-origin URL
//                             --out FILE.cpp --page-out FILE
//   veloran-embed scripts --namespace NS --out FILE.cpp [--header FILE.hpp] NAME=FILE...
//
// The page folder's files are Brotli-compressed, with @APP_URL@ replaced by the address the
// variant table gives the description's identifier; the first PNG of the icon list is decoded to
// straight RGBA. Everything lands in constexpr arrays, so the executable refers to it in place.
// A description that sets a field nothing reads to another value than this system's is refused.
// A variant's data is defined in the namespace veloran::generated::NAME, so the descriptions of
// all variants can be linked into one program (the unit tests).
#include <brotli/encode.h>
#include <png.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/variant.hpp"

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

std::string read_file(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + p.string());
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

void write_if_changed(const fs::path& p, const std::string& content) {
  std::error_code ec;
  if (fs::exists(p, ec) && read_file(p) == content) return;
  std::ofstream out(p, std::ios::binary);
  if (!out) throw std::runtime_error("cannot write " + p.string());
  out << content;
}

std::string replace_all(std::string s, const std::string& from, const std::string& to) {
  for (std::size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size())) {
    s.replace(at, from.size(), to);
  }
  return s;
}

std::string brotli_compress(const std::string& in) {
  std::vector<std::uint8_t> out(BrotliEncoderMaxCompressedSize(in.size()) + 64);
  std::size_t out_size = out.size();
  if (!BrotliEncoderCompress(BROTLI_MAX_QUALITY, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_TEXT, in.size(),
                             reinterpret_cast<const std::uint8_t*>(in.data()), &out_size,
                             out.data())) {
    throw std::runtime_error("brotli compression failed");
  }
  return std::string(reinterpret_cast<const char*>(out.data()), out_size);
}

struct Rgba {
  std::uint32_t width = 0, height = 0;
  std::string pixels;
};

Rgba decode_png(const fs::path& p) {
  const std::string data = read_file(p);
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&image, data.data(), data.size())) {
    throw std::runtime_error("cannot decode " + p.string() + ": " + image.message);
  }
  image.format = PNG_FORMAT_RGBA;  // straight alpha, 8 bits a channel
  Rgba out;
  out.width = image.width;
  out.height = image.height;
  out.pixels.resize(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, out.pixels.data(), 0, nullptr)) {
    png_image_free(&image);
    throw std::runtime_error("cannot decode " + p.string() + ": " + image.message);
  }
  return out;
}

std::string byte_array(const std::string& name, const std::string& bytes) {
  std::ostringstream o;
  o << "constexpr std::uint8_t " << name << "[" << std::max<std::size_t>(bytes.size(), 1)
    << "] = {";
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (i % 20 == 0) o << "\n    ";
    o << static_cast<unsigned>(static_cast<unsigned char>(bytes[i])) << ",";
  }
  if (bytes.empty()) o << "0";
  o << "\n};\n";
  return o.str();
}

// A C++ string literal for arbitrary text, split into short pieces.
std::string cpp_string(const std::string& s) {
  std::ostringstream o;
  o << '"';
  int col = 0;
  for (unsigned char c : s) {
    if (col > 90) {
      o << "\"\n    \"";
      col = 0;
    }
    if (c == '"' || c == '\\') {
      o << '\\' << c;
      col += 2;
    } else if (c >= 0x20 && c < 0x7f && c != '?') {
      o << c;
      ++col;
    } else {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\%03o", c);
      o << buf;
      col += 4;
    }
  }
  o << '"';
  return o.str();
}

std::string opt_text(const json& v) {
  if (v.is_null()) return "std::nullopt";
  return "std::optional<std::string_view>(std::string_view(" + cpp_string(v.get<std::string>()) +
         ", " + std::to_string(v.get<std::string>().size()) + "))";
}

std::string view(const std::string& s) {
  return "std::string_view(" + cpp_string(s) + ", " + std::to_string(s.size()) + ")";
}

// Fields of the description that nothing in this system reads, with the one value it gives each.
// A description that sets one to anything else is refused, so that the setting cannot silently
// do nothing.
struct UnreadField {
  const char* pointer;  // where it is, as a JSON pointer
  json value;           // the value this system gives it
};

const std::vector<UnreadField>& unread_fields() {
  static const std::vector<UnreadField> fields = {
      {"/app/windows", json::array()},
      {"/app/tray_icon", false},
      {"/app/private_window_api", false},
      {"/app/linux_app_id_from_identifier", false},
      {"/security/content_security_policy", nullptr},
      {"/security/freeze_prototype", false},
      {"/security/local_file_protocol", false},
      {"/security/local_file_paths", json::array()},
      {"/security/page_isolation", false},
      {"/security/capabilities", json::array()},
      {"/security/extra_response_headers", json::object()},
      {"/build/dev_server_url", nullptr},
      {"/packaging/active", true},
      {"/packaging/formats", "all"},
      {"/service_settings", json::object()},
      {"/package/authors", "Tarrowbyworks"},
      {"/package/package_name", "veloran-desktop"},
  };
  return fields;
}

// Throws, naming the file and every unread field of it that holds another value.
void refuse_unread_settings(const json& d, const fs::path& source) {
  std::string refused;
  for (const UnreadField& f : unread_fields()) {
    const json::json_pointer at(f.pointer);
    if (!d.contains(at) || d.at(at) == f.value) continue;
    std::string name = std::string(f.pointer).substr(1);
    std::replace(name.begin(), name.end(), '/', '.');
    refused += "\n  " + name + " is " + d.at(at).dump() + ", but nothing reads it: it must be " +
               f.value.dump();
  }
  if (!refused.empty()) {
    throw std::runtime_error(source.string() +
                             ": settings this system does not carry out:" + refused);
  }
}

int generate_description(std::map<std::string, std::string> opt) {
  const fs::path source = opt.at("--source");
  const fs::path root = opt.at("--root");
  const json d = json::parse(read_file(source));
  refuse_unread_settings(d, source);
  const std::string variant = opt.at("--variant");
  const std::string app_url = veloran::app::address_for(opt.at("--workspace-origin"),
                                                        d.at("identifier").get<std::string>());
  const fs::path page_folder =
      (source.parent_path() / d.at("build").at("page_folder").get<std::string>())
          .lexically_normal();

  std::ostringstream o;
  o << "// Generated from " << source.filename().string() << " at build time. Do not edit.\n"
    << "#include \"description/description_source.hpp\"\n\n"
    << "#include <array>\n#include <cstdint>\n#include <optional>\n#include <string_view>\n\n"
    << "namespace veloran::generated::" << variant << " {\nnamespace {\n\n";

  // Page folder: every regular file, keyed "/" + its path inside the folder.
  std::vector<std::pair<std::string, std::string>> assets;
  for (const auto& entry : fs::recursive_directory_iterator(page_folder)) {
    if (!entry.is_regular_file()) continue;
    std::string key = "/" + fs::relative(entry.path(), page_folder).generic_string();
    std::string content = read_file(entry.path());
    content = replace_all(content, "@APP_URL@", app_url);
    if (key == "/index.html" && opt.count("--page-out"))
      write_if_changed(opt.at("--page-out"), content);
    assets.emplace_back(key, content);
  }
  std::sort(assets.begin(), assets.end());
  for (std::size_t i = 0; i < assets.size(); ++i) {
    o << byte_array("kAsset" + std::to_string(i), brotli_compress(assets[i].second));
  }
  o << "constexpr std::array<StoredAsset, " << assets.size() << "> kAssets = {{\n";
  for (std::size_t i = 0; i < assets.size(); ++i) {
    o << "    {" << view(assets[i].first) << ", kAsset" << i << "},\n";
  }
  o << "}};\n\n";

  // Default window icon: the first PNG of the icon list, decoded to straight RGBA.
  const auto& icons = d.at("packaging").at("icons");
  Rgba icon;
  for (const auto& i : icons) {
    const std::string name = i.get<std::string>();
    if (name.size() > 4 && name.substr(name.size() - 4) == ".png") {
      icon = decode_png(root / name);
      break;
    }
  }
  if (icon.pixels.empty()) throw std::runtime_error("the icon list has no PNG icon");
  o << byte_array("kIconRgba", icon.pixels);
  o << "constexpr std::array<std::string_view, " << icons.size() << "> kIcons = {{\n";
  for (const auto& i : icons) o << "    " << view(i.get<std::string>()) << ",\n";
  o << "}};\n\n";

  // Page-API scripts, in list order.
  const auto& scripts = d.value("page_api_scripts", json::array());
  for (std::size_t i = 0; i < scripts.size(); ++i) {
    o << "constexpr char kScript" << i
      << "[] = " << cpp_string(read_file(root / scripts[i].get<std::string>())) << ";\n";
  }
  o << "constexpr std::array<PageScriptSource, " << scripts.size() << "> kScripts = {{\n";
  for (std::size_t i = 0; i < scripts.size(); ++i) {
    o << "    {" << view(fs::path(scripts[i].get<std::string>()).filename().string())
      << ", std::string_view(kScript" << i << ", sizeof kScript" << i << " - 1)},\n";
  }
  o << "}};\n\n";

  // The page-permission file, parsed when the description is created.
  const std::string permissions = read_file(root / d.at("permissions").get<std::string>());
  o << "constexpr char kPermissions[] = " << cpp_string(permissions) << ";\n\n";

  const auto& app = d.at("app");
  const auto& sec = d.at("security");
  const auto& pkg = d.at("package");
  const auto& bundle = d.at("packaging");
  o << "}  // namespace\n\n"
    << "const DescriptionSource& description_source() {\n"
    << "  static const DescriptionSource source{\n"
    << "      .product_name = " << opt_text(d.at("product_name")) << ",\n"
    << "      .version = " << opt_text(d.at("version")) << ",\n"
    << "      .identifier = " << view(d.at("identifier").get<std::string>()) << ",\n"
    << "      .global_page_api = " << (app.at("global_page_api").get<bool>() ? "true" : "false")
    << ",\n"
    << "      .tray_icon = " << (app.at("tray_icon").get<bool>() ? "true" : "false") << ",\n"
    << "      .content_security_policy = " << opt_text(sec.at("content_security_policy")) << ",\n"
    << "      .freeze_prototype = " << (sec.at("freeze_prototype").get<bool>() ? "true" : "false")
    << ",\n"
    << "      .page_folder = " << view(d.at("build").at("page_folder").get<std::string>()) << ",\n"
    << "      .dev_server_url = " << opt_text(d.at("build").at("dev_server_url")) << ",\n"
    << "      .packaging_active = " << (bundle.at("active").get<bool>() ? "true" : "false") << ",\n"
    << "      .package_formats = " << view(bundle.at("formats").get<std::string>()) << ",\n"
    << "      .icons = kIcons,\n"
    << "      .copyright = " << opt_text(bundle.at("copyright")) << ",\n"
    << "      .publisher = " << opt_text(bundle.at("publisher")) << ",\n"
    << "      .authors = " << view(pkg.at("authors").get<std::string>()) << ",\n"
    << "      .description = " << view(pkg.at("description").get<std::string>()) << ",\n"
    << "      .package_name = " << view(pkg.at("package_name").get<std::string>()) << ",\n"
    << "      .default_window_icon = {" << icon.width << ", " << icon.height << ", kIconRgba},\n"
    << "      .assets = {kAssets},\n"
    << "      .page_api_scripts = kScripts,\n"
    << "      .permission_text = std::string_view(kPermissions, sizeof kPermissions - 1),\n"
    << "      .workspace_origin = " << view(opt.at("--workspace-origin")) << ",\n"
    << "  };\n  return source;\n}\n\n}  // namespace veloran::generated::" << variant << "\n";
  write_if_changed(opt.at("--out"), o.str());
  return 0;
}

// The texts, as constant data in FILE.cpp, and their declarations in FILE.hpp: one
// `extern const std::string_view NAME;` each, the file it came from named beside it.
int generate_scripts(const std::map<std::string, std::string>& opt,
                     const std::vector<std::string>& files) {
  const std::string ns = opt.at("--namespace");
  std::ostringstream o;
  std::ostringstream h;
  o << "// Generated from the files named below. Do not edit.\n#include <string_view>\n\nnamespace "
    << ns << " {\n\n";
  h << "#pragma once\n// Generated: texts embedded at build time. Do not edit.\n"
    << "#include <string_view>\n\nnamespace " << ns << " {\n\n";
  for (const auto& spec : files) {
    const auto eq = spec.find('=');
    if (eq == std::string::npos) throw std::runtime_error("expected NAME=FILE, got " + spec);
    const std::string name = spec.substr(0, eq);
    const fs::path file = spec.substr(eq + 1);
    const std::string text = read_file(file);
    o << "extern const std::string_view " << name << ";\n"
      << "const std::string_view " << name << "(" << cpp_string(text) << ", " << text.size()
      << ");\n\n";
    h << "extern const std::string_view " << name << ";  // " << file.filename().string() << "\n";
  }
  o << "}  // namespace " << ns << "\n";
  h << "\n}  // namespace " << ns << "\n";
  write_if_changed(opt.at("--out"), o.str());
  if (const auto header = opt.find("--header"); header != opt.end()) {
    write_if_changed(header->second, h.str());
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    if (argc < 2) throw std::runtime_error("usage: veloran-embed description|scripts ...");
    const std::string mode = argv[1];
    std::map<std::string, std::string> opt;
    std::vector<std::string> rest;
    for (int i = 2; i < argc; ++i) {
      const std::string a = argv[i];
      if (a.rfind("--", 0) == 0 && i + 1 < argc) {
        opt[a] = argv[++i];
      } else {
        rest.push_back(a);
      }
    }
    if (mode == "description") return generate_description(opt);
    if (mode == "scripts") return generate_scripts(opt, rest);
    throw std::runtime_error("unknown mode " + mode);
  } catch (const std::exception& e) {
    std::cerr << "veloran-embed: " << e.what() << "\n";
    return 1;
  }
}

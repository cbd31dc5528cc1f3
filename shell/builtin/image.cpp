#include "shell/builtin/image.hpp"

#include <utility>

#include "core/path.hpp"
#include "shell/builtin/args.hpp"

namespace veloran::shell::builtin {
namespace {

std::uint32_t big_endian(std::span<const std::uint8_t> b, std::size_t at, std::size_t n) {
  std::uint32_t v = 0;
  for (std::size_t i = 0; i < n; ++i) v = (v << 8) | b[at + i];
  return v;
}

veloran::Result<ImageHeader, std::string> png_header(std::span<const std::uint8_t> b) {
  // The signature, then the first chunk, which must be IHDR: length, type, width, height.
  static constexpr std::uint8_t kIhdr[] = {'I', 'H', 'D', 'R'};
  if (b.size() < 24 || !std::equal(kIhdr, kIhdr + 4, b.begin() + 12)) {
    return unexpected(std::string("damaged PNG image: it has no header"));
  }
  return ImageHeader{ImageFormat::Png, big_endian(b, 16, 4), big_endian(b, 20, 4)};
}

veloran::Result<ImageHeader, std::string> jpeg_header(std::span<const std::uint8_t> b) {
  const auto damaged = [] {
    return unexpected(std::string("damaged JPEG image: it has no frame header"));
  };
  std::size_t at = 2;
  while (at < b.size()) {
    if (b[at] != 0xFF) return damaged();
    while (at < b.size() && b[at] == 0xFF) ++at;  // fill bytes
    if (at >= b.size()) break;
    const std::uint8_t marker = b[at++];
    const bool standalone = marker == 0x01 || (marker >= 0xD0 && marker <= 0xD8);
    if (standalone) continue;
    if (marker == 0xD9 || marker == 0xDA) break;  // end of image, or the data before any frame
    if (at + 2 > b.size()) break;
    const std::uint32_t length = big_endian(b, at, 2);
    if (length < 2) break;
    const bool frame =
        marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
    if (frame) {
      if (length < 7 || at + 7 > b.size()) break;
      return ImageHeader{ImageFormat::Jpeg, big_endian(b, at + 5, 2), big_endian(b, at + 3, 2)};
    }
    at += length;
  }
  return damaged();
}

}  // namespace

veloran::Result<ImageHeader, std::string> read_header(std::span<const std::uint8_t> bytes) {
  static constexpr std::uint8_t kPng[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  if (bytes.size() >= 8 && std::equal(kPng, kPng + 8, bytes.begin())) return png_header(bytes);
  if (bytes.size() >= 3 && bytes[0] == 0xFF && bytes[1] == 0xD8 && bytes[2] == 0xFF) {
    return jpeg_header(bytes);
  }
  return unexpected(std::string("not a PNG or JPEG image: only those are read"));
}

veloran::Result<void, std::string> check_size(std::uint64_t width, std::uint64_t height,
                                              const ImageLimits& limits) {
  if (width == 0 || height == 0) {
    return unexpected(std::string("an image must be at least 1 pixel wide and high"));
  }
  const std::string size = "a " + std::to_string(width) + "x" + std::to_string(height) + " image";
  if (width > limits.side || height > limits.side) {
    return unexpected(size + " is too large: images may have at most " +
                      std::to_string(limits.side) + " pixels a side");
  }
  if (width * height * 4 > limits.pixel_bytes) {
    return unexpected(size + " is too large: images may have at most " +
                      std::to_string(limits.pixel_bytes / 4) + " pixels");
  }
  return {};
}

veloran::Result<std::vector<std::uint8_t>, std::string> read_own_file(
    const std::string& path, const std::vector<std::string>& roots, const ImageLimits& limits,
    beneath::Walk walk) {
  if (!path::is_absolute(path)) return unexpected("`" + path + "` is not an absolute path");
  // Where the path lies is read from its text, so nothing is told about files outside the
  // application's folders; the file is then opened once beneath its folder, following no link,
  // and what is read is what that open found.
  const auto place = beneath::place_in(path, roots);
  if (!place) {
    return unexpected("`" + path +
                      "` is outside the application's data and cache folders, the only ones "
                      "images are read from");
  }
  auto bytes = beneath::read_file(*place, limits.encoded_bytes, walk);
  if (bytes) return *std::move(bytes);
  switch (bytes.error()) {
    case beneath::Failure::missing:
      return unexpected("cannot read `" + path + "`: no such file");
    case beneath::Failure::link:
      return unexpected("`" + path +
                        "` goes through a symbolic link: images are read from the application's "
                        "folders without following links");
    case beneath::Failure::not_file:
      return unexpected("`" + path + "` is not a file");
    case beneath::Failure::too_large:
      return unexpected("`" + path + "` is larger than " + size_text(limits.encoded_bytes) +
                        ", the most an image file may be");
    case beneath::Failure::changed:
      return unexpected("`" + path + "` changed while it was read");
    case beneath::Failure::unreadable:
      break;
  }
  return unexpected("cannot read `" + path + "`");
}

veloran::Result<std::vector<std::uint8_t>, std::string> read_bytes(const nlohmann::json& args,
                                                                   const char* name,
                                                                   std::size_t max) {
  const auto it = args.find(name);
  if (it == args.end() || it->is_null()) return unexpected(args::missing(name));
  const std::string wanted = args::must_be(name, "a list of byte values (0 to 255)");
  if (!it->is_array()) return unexpected(wanted);
  if (it->size() > max) {
    return unexpected("argument `" + std::string(name) + "` has more than " + std::to_string(max) +
                      " bytes");
  }
  std::vector<std::uint8_t> out;
  out.reserve(it->size());
  for (const auto& v : *it) {
    if (!v.is_number_integer() || v.get<std::int64_t>() < 0 || v.get<std::int64_t>() > 255) {
      return unexpected(wanted);
    }
    out.push_back(static_cast<std::uint8_t>(v.get<int>()));
  }
  return out;
}

ImageService::ImageService(Resources& resources, Decode decode, const Folders& folders,
                           const std::string& identifier, ImageLimits limits)
    : resources_(resources), decode_(std::move(decode)), limits_(limits) {
  for (const char* name : {"appData", "appCache"}) {
    const auto folder = named_folder(name, folders, identifier);
    if (folder && !folder->empty()) roots_.push_back(*folder);
  }
}

veloran::Result<Image, std::string> ImageService::decoded(
    std::span<const std::uint8_t> bytes) const {
  const auto header = read_header(bytes);
  if (!header) return unexpected(header.error());
  if (auto fits = check_size(header->width, header->height, limits_); !fits) {
    return unexpected(fits.error());
  }
  auto image = decode_(bytes, header->format);
  if (!image) return image;
  const std::size_t expected = std::size_t{image->width} * image->height * 4;
  if (image->width != header->width || image->height != header->height ||
      image->rgba.size() != expected) {
    return unexpected(std::string("damaged image: its pixels do not match its header"));
  }
  return image;
}

void ImageService::add(const Invocation& call, Image image, const Reply& reply) {
  const std::uint32_t width = image.width, height = image.height;
  auto rid = resources_.add(call.webview_label, std::make_shared<const Image>(std::move(image)));
  if (!rid) return reply(unexpected(rid.error()));
  reply(nlohmann::json{{"rid", *rid}, {"width", width}, {"height", height}});
}

bool ImageService::handle(const Invocation& call, Reply reply) {
  const std::string& op = call.operation;
  const nlohmann::json& a = call.args;
  if (op == "new") {
    const auto width = args::integer(a, "width");
    if (!width) return reply(unexpected(width.error())), true;
    const auto height = args::integer(a, "height");
    if (!height) return reply(unexpected(height.error())), true;
    if (*width < 0 || *height < 0) {
      return reply(unexpected(std::string("an image must be at least 1 pixel wide and high"))),
             true;
    }
    const auto w = static_cast<std::uint64_t>(*width), h = static_cast<std::uint64_t>(*height);
    if (auto fits = check_size(w, h, limits_); !fits) return reply(unexpected(fits.error())), true;
    auto rgba = read_bytes(a, "rgba", limits_.pixel_bytes);
    if (!rgba) return reply(unexpected(rgba.error())), true;
    if (rgba->size() != w * h * 4) {
      reply(unexpected("argument `rgba` has " + std::to_string(rgba->size()) + " bytes; a " +
                       std::to_string(w) + "x" + std::to_string(h) + " image needs " +
                       std::to_string(w * h * 4)));
      return true;
    }
    add(call, Image{static_cast<std::uint32_t>(w), static_cast<std::uint32_t>(h), *std::move(rgba)},
        reply);
  } else if (op == "from_bytes" || op == "from_path") {
    veloran::Result<std::vector<std::uint8_t>, std::string> bytes = std::vector<std::uint8_t>();
    if (op == "from_bytes") {
      bytes = read_bytes(a, "bytes", limits_.encoded_bytes);
    } else {
      const auto path = args::text(a, "path");
      if (!path) return reply(unexpected(path.error())), true;
      bytes = read_own_file(*path, roots_, limits_);
    }
    if (!bytes) return reply(unexpected(bytes.error())), true;
    auto image = decoded(*bytes);
    if (!image) return reply(unexpected(image.error())), true;
    add(call, *std::move(image), reply);
  } else if (op == "rgba" || op == "size") {
    const auto rid = read_rid(a);
    if (!rid) return reply(unexpected(rid.error())), true;
    const auto picture = resources_.get<Picture>(call.webview_label, *rid, "an image");
    if (!picture) return reply(unexpected(picture.error())), true;
    const Image& image = ***picture;
    if (op == "rgba") {
      reply(nlohmann::json(image.rgba));
    } else {
      reply(nlohmann::json{{"width", image.width}, {"height", image.height}});
    }
  } else {
    return false;
  }
  return true;
}

}  // namespace veloran::shell::builtin

#pragma once
// The image service: pictures pages make from pixels, from PNG or JPEG bytes, or from a file in
// the application's own data and cache folders, for menu and tray icons. Decoding is the back
// end's; what may be decoded, and how large, is decided here.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/beneath.hpp"
#include "shell/builtin/builtin.hpp"
#include "shell/builtin/resources.hpp"

namespace veloran::shell::builtin {

// What one image may be: sides up to 8192 pixels, pixels up to 32 MiB (a 2896x2896 square,
// 8192x1024), PNG or JPEG data up to 16 MiB.
struct ImageLimits {
  std::uint32_t side = 8192;
  std::size_t pixel_bytes = 32u << 20;
  std::size_t encoded_bytes = 16u << 20;
};

enum class ImageFormat { Png, Jpeg };

// The format and size an encoded image declares in its header, read without decoding it.
struct ImageHeader {
  ImageFormat format = ImageFormat::Png;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
};
veloran::Result<ImageHeader, std::string> read_header(std::span<const std::uint8_t> bytes);

// Whether a picture of `width` x `height` is within `limits`; the error text says which limit.
veloran::Result<void, std::string> check_size(std::uint64_t width, std::uint64_t height,
                                              const ImageLimits& limits);

// Reads the file `path` names for `from_path`: only a regular file inside one of `roots` (its
// "." and ".." taken as written), reached without following a symbolic link, of at most
// `limits.encoded_bytes`.
veloran::Result<std::vector<std::uint8_t>, std::string> read_own_file(
    const std::string& path, const std::vector<std::string>& roots, const ImageLimits& limits,
    beneath::Walk walk = beneath::Walk::kernel);

// Whether the data goes on to the end of the picture its header declares: a PNG's chunks up to
// IEND, a JPEG's segments up to the end of the image and, for sequential Huffman-coded JPEGs
// (most), all the blocks of every scan. Data cut short would be decoded into a whole picture,
// the rest filled grey.
veloran::Result<void, std::string> check_complete(std::span<const std::uint8_t> bytes,
                                                  const ImageHeader& header);

// What a decoder made of the data: the picture, and how many of its rows, from the top, the data
// filled (a loader fills the rest of a picture whose data ends early).
struct Decoded {
  Image image;
  std::uint32_t rows = 0;
};

// Decodes PNG or JPEG data (the header has been read and checked) into straight RGBA pixels.
using Decode = std::function<veloran::Result<Decoded, std::string>(
    std::span<const std::uint8_t> bytes, ImageFormat format)>;

class ImageService final : public Service {
 public:
  // `folders` and `identifier` name the application's data and cache folders, the only ones
  // `from_path` reads.
  ImageService(Resources& resources, Decode decode, const Folders& folders,
               const std::string& identifier, ImageLimits limits = {});
  std::string_view name() const override { return "image"; }
  bool handle(const Invocation& call, Reply reply) override;

 private:
  veloran::Result<Image, std::string> decoded(std::span<const std::uint8_t> bytes) const;
  void add(const Invocation& call, Image image, const Reply& reply);

  Resources& resources_;
  Decode decode_;
  std::vector<std::string> roots_;
  ImageLimits limits_;
};

// Reads a list of byte values (whole numbers 0 to 255) of at most `max` entries.
veloran::Result<std::vector<std::uint8_t>, std::string> read_bytes(const nlohmann::json& args,
                                                                   const char* name,
                                                                   std::size_t max);

}  // namespace veloran::shell::builtin

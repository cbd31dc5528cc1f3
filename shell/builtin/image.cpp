/*
 * Takes in pictures as raw RGBA or as PNG or JPEG bytes, checks them, and stores them under the
 * caller's web view label for later calls to fetch by id. Encoded bytes come from the page or from
 * a file in the application's data or cache folder. `decoded` reads their header, tests the
 * claimed size, walks the data to its end and only then runs the decoder it was given, whose
 * result must agree with the header. With this order an oversized or cut-off picture is turned
 * away before the decoder sees it.
 */
#include "shell/builtin/image.hpp"

#include <algorithm>
#include <array>
#include <optional>
#include <string_view>
#include <utility>

#include "core/path.hpp"
#include "shell/builtin/args.hpp"

namespace veloran::shell::builtin {
namespace {

// The first byte is the highest: 0x01 0x02 gives 258. At most 4 bytes fit the result. Bounds are
// not tested here, so each caller makes sure that `at + n` lies within `b`.
std::uint32_t big_endian(std::span<const std::uint8_t> b, std::size_t at, std::size_t n) {
  std::uint32_t v = 0;
  for (std::size_t i = 0; i < n; ++i) v = (v << 8) | b[at + i];
  return v;
}

veloran::Result<ImageHeader, std::string> png_header(std::span<const std::uint8_t> b) {
  // The signature, then the first chunk, which must be IHDR: length, type, width, height.
  static constexpr std::uint8_t kIhdr[] = {'I', 'H', 'D', 'R'};
  // 24 bytes take in the signature (8), the chunk length (4), its type at 12, the width at 16 and
  // the height at 20, so the reads below stay inside.
  if (b.size() < 24 || !std::equal(kIhdr, kIhdr + 4, b.begin() + 12)) {
    return unexpected(std::string("damaged PNG image: it has no header"));
  }
  return ImageHeader{ImageFormat::Png, big_endian(b, 16, 4), big_endian(b, 20, 4)};
}

// Hops from segment to segment, starting behind the two-byte start marker, until a frame header
// gives the size. Every way out of the loop without one ends in the same error.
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
    // These markers have no length field; reading one would take the bytes that follow for a
    // length.
    const bool standalone = marker == 0x01 || (marker >= 0xD0 && marker <= 0xD8);
    if (standalone) continue;
    if (marker == 0xD9 || marker == 0xDA) break;  // end of image, or the data before any frame
    if (at + 2 > b.size()) break;
    const std::uint32_t length = big_endian(b, at, 2);
    if (length < 2) break;
    // 0xC4, 0xC8 and 0xCC lie inside the range of the frame markers but do not start a frame: the
    // first brings Huffman tables, the second is reserved, the third sets up arithmetic coding.
    const bool frame =
        marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
    if (frame) {
      // `at` is still on the length field, so the height is at +3 and the width at +5, and 7 bytes
      // must be there. JPEG puts the height first, hence the swapped offsets below.
      if (length < 7 || at + 7 > b.size()) break;
      return ImageHeader{ImageFormat::Jpeg, big_endian(b, at + 5, 2), big_endian(b, at + 3, 2)};
    }
    // The length counts its own two bytes, so this lands just behind the segment. The test for
    // less than 2 above guarantees that the loop moves on.
    at += length;
  }
  return damaged();
}

// The entropy-coded data of a JPEG scan, read bit by bit as a decoder reads it: a stuffed zero
// byte after 0xFF is taken out, and a marker ends the data.
class ScanBits {
 public:
  ScanBits(std::span<const std::uint8_t> b, std::size_t at) : b_(b), at_(at) {}

  // The next `n` bits; nothing at a marker or the end of the data.
  std::optional<std::uint32_t> bits(unsigned n) {
    // `bits(0)` gives 0 without touching the data, which `block` relies on for values that carry
    // no extra bits.
    std::uint32_t v = 0;
    for (unsigned i = 0; i < n; ++i) {
      if (left_ == 0) {
        if (at_ >= b_.size()) return std::nullopt;
        // An 0xFF in the last byte has no zero after it to show that it is data, so it stops the
        // reading like a marker.
        if (b_[at_] == 0xFF && (at_ + 1 >= b_.size() || b_[at_ + 1] != 0x00)) return std::nullopt;
        byte_ = b_[at_];
        at_ += byte_ == 0xFF ? 2 : 1;
        left_ = 8;
      }
      --left_;
      // The highest unread bit comes first: three bits from the byte 0xA0 give 1, 0, 1, so the
      // result is 5.
      v = (v << 1) | ((byte_ >> left_) & 1u);
    }
    return v;
  }

  // Where the next marker starts (its last 0xFF), past what is left of the data; the end of the
  // bytes when none follows.
  std::size_t marker() {
    // Unread bits of the current byte are given up, since a marker starts on a whole byte.
    left_ = 0;
    for (; at_ + 1 < b_.size(); ++at_) {
      // In a run of 0xFF fill bytes this moves along until the next byte is the marker code. `at_`
      // stays there, so asking again gives the same place.
      if (b_[at_] == 0xFF && b_[at_ + 1] != 0x00 && b_[at_ + 1] != 0xFF) return at_;
      if (b_[at_] == 0xFF && b_[at_ + 1] == 0x00) ++at_;
    }
    return b_.size();
  }

 private:
  std::span<const std::uint8_t> b_;
  std::size_t at_;
  std::uint8_t byte_ = 0;
  unsigned left_ = 0;
};

// A Huffman table of a DHT segment, as JPEG decoders read its codes.
struct Huffman {
  // Becomes true only after a table was read whole; a scan that names a slot still undefined is
  // refused.
  bool defined = false;
  // Indexed by code length, 1 to 16; entry 0 is unused. `first` is where the values of that length
  // begin in `values`.
  std::array<int, 17> min_code{}, max_code{}, first{};
  std::vector<std::uint8_t> values;

  // Reads the table at `at` of a segment; the bytes it took, or nothing when it does not fit.
  std::optional<std::size_t> read(std::span<const std::uint8_t> seg, std::size_t at) {
    if (at + 17 > seg.size()) return std::nullopt;
    std::size_t total = 0;
    int code = 0;
    // Codes count upwards within a length and are doubled for the next. With two codes of length 2
    // and one of length 3, length 2 has codes 0 and 1, and length 3 starts at (0 + 2) << 1 = 4
    // with `first` 2.
    for (int length = 1; length <= 16; ++length) {
      const int count = seg[at + length];
      first[length] = static_cast<int>(total);
      min_code[length] = code;
      // -1 marks a length without codes, as no code read by `symbol` can be that small.
      max_code[length] = count > 0 ? code + count - 1 : -1;
      code = (code + count) << 1;
      total += static_cast<std::size_t>(count);
    }
    // A table is one byte for class and slot, 16 counts, then the values, hence 17 + `total`. The
    // counts must not promise more values than the segment holds.
    if (total > 256 || at + 17 + total > seg.size()) return std::nullopt;
    values.assign(seg.begin() + static_cast<std::ptrdiff_t>(at + 17),
                  seg.begin() + static_cast<std::ptrdiff_t>(at + 17 + total));
    defined = true;
    return 17 + total;
  }
};

// `ends_early` means that the bits ran out, `corrupt` that the bits are there but fit no code or
// size. They lead to different error texts.
enum class Scan { whole, ends_early, corrupt };

// The next symbol of `table`.
Scan symbol(ScanBits& in, const Huffman& table, unsigned& out) {
  int code = 0;
  for (int length = 1; length <= 16; ++length) {
    const auto bit = in.bits(1);
    if (!bit) return Scan::ends_early;
    code = (code << 1) | static_cast<int>(*bit);
    // A code above `max_code` for this length is at least `min_code` for the next, so the index
    // cannot fall below `first`. In the example of `read`, the bits 100 pass lengths 1 and 2 and
    // give `values[2]`.
    if (code <= table.max_code[length]) {
      out = table.values[static_cast<std::size_t>(table.first[length] + code -
                                                  table.min_code[length])];
      return Scan::whole;
    }
  }
  return Scan::corrupt;
}

// One 8x8 block of a sequential Huffman scan, read and thrown away.
Scan block(ScanBits& in, const Huffman& dc, const Huffman& ac) {
  unsigned s = 0;
  if (const Scan got = symbol(in, dc, s); got != Scan::whole) return got;
  // The first symbol says how many bits the DC value takes, and more than 16 is not accepted. The
  // value itself is read only to move past it.
  if (s > 16) return Scan::corrupt;
  if (!in.bits(s)) return Scan::ends_early;
  // Starts at 1 because the DC value was coefficient 0.
  for (unsigned k = 1; k < 64;) {
    unsigned rs = 0;
    if (const Scan got = symbol(in, ac, rs); got != Scan::whole) return got;
    // The high half of the symbol is the number of zero coefficients skipped, the low half the
    // size of the next value: 0x21 skips two, reads one bit and moves `k` on by 3.
    const unsigned run = rs >> 4, size = rs & 15;
    if (size == 0) {
      if (run != 15) break;  // the end of the block
      // 0xF0 stands for sixteen zeros with no value after them.
      k += 16;
      continue;
    }
    if (!in.bits(size)) return Scan::ends_early;
    k += run + 1;
  }
  return Scan::whole;
}

// Rounds up twice, first to the component's samples, then to blocks of 8. 17 pixels with factor 1
// of 2 are 9 samples, so 2 blocks. Factor 1 also gives the number of interleaved units, as
// `jpeg_complete` uses it.
std::uint32_t blocks(std::uint32_t pixels, unsigned factor, unsigned max_factor) {
  const std::uint32_t samples = (pixels * factor + max_factor - 1) / max_factor;
  return (samples + 7) / 8;
}

std::string ends_early(const char* format) {
  return "damaged " + std::string(format) + " image: its data ends before the picture does";
}

veloran::Result<void, std::string> png_complete(std::span<const std::uint8_t> b) {
  bool data = false;
  // Starts behind the signature. The 12 bytes are the parts of a chunk around its data: length,
  // type and checksum.
  for (std::size_t at = 8; at + 12 <= b.size();) {
    const std::uint32_t length = big_endian(b, at, 4);
    // Subtracting from the size, which the loop condition allows, avoids a sum that might overflow
    // with a huge `length`.
    if (length > 0x7FFFFFFF || b.size() - at - 12 < length) break;
    const std::string_view type(reinterpret_cast<const char*>(b.data() + at + 4), 4);
    if (type == "IEND") {
      // An end chunk counts only after at least one IDAT chunk, so a file with a header and no
      // picture data is refused.
      if (data) return {};
      break;
    }
    data = data || type == "IDAT";
    at += 12 + length;
  }
  return unexpected(ends_early("PNG"));
}

// Walks the segments to the end of the image. The scans of a sequential Huffman-coded picture
// (most JPEG files) are read block by block, so that a scan with fewer blocks than its frame
// header calls for is found; of other pictures, that each scan reaches a marker.
veloran::Result<void, std::string> jpeg_complete(std::span<const std::uint8_t> b) {
  struct Component {
    std::uint8_t id = 0, h = 1, v = 1;
    bool scanned = false;
  };
  const auto corrupt = [] {
    return unexpected(std::string("damaged JPEG image: its picture data is corrupt"));
  };
  std::vector<Component> components;
  std::uint32_t width = 0, height = 0;
  bool sequential = false, scanned = false;
  std::array<Huffman, 4> dc, ac;
  std::uint32_t restart = 0;
  std::size_t at = 2;
  while (true) {
    // The end marker is the only way out of this loop without an error, so running out of bytes
    // between segments means a cut-off file.
    if (at >= b.size()) return unexpected(ends_early("JPEG"));
    if (b[at] != 0xFF) return corrupt();
    while (at < b.size() && b[at] == 0xFF) ++at;
    if (at >= b.size()) return unexpected(ends_early("JPEG"));
    const std::uint8_t marker = b[at++];
    if (marker == 0xD9) break;
    if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD8)) continue;
    if (at + 2 > b.size()) return unexpected(ends_early("JPEG"));
    const std::uint32_t length = big_endian(b, at, 2);
    if (length < 2) return corrupt();
    if (at + length > b.size()) return unexpected(ends_early("JPEG"));
    // `seg` leaves out the two length bytes, so offsets are 2 lower than in `jpeg_header`: the
    // height is at 1, the width at 3.
    const auto seg = b.subspan(at + 2, length - 2);
    at += length;
    const bool frame =
        marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
    if (frame) {
      // The size is tested before `seg[5]`, the number of components, is read; each component then
      // takes three bytes.
      if (seg.size() < 6 || seg.size() < 6 + 3u * seg[5]) return corrupt();
      // Only these two frame types have the block layout that `block` can read.
      sequential = marker == 0xC0 || marker == 0xC1;
      height = big_endian(seg, 1, 2);
      width = big_endian(seg, 3, 2);
      // Starting afresh also clears the `scanned` marks, so they belong to the latest frame
      // header.
      components.clear();
      for (std::size_t i = 0; i < seg[5]; ++i) {
        // One byte holds both sampling factors: 0x21 means h 2 and v 1.
        const std::uint8_t h = seg[7 + 3 * i] >> 4, v = seg[7 + 3 * i] & 15;
        if (h < 1 || h > 4 || v < 1 || v > 4) return corrupt();
        components.push_back({seg[6 + 3 * i], h, v});
      }
    } else if (marker == 0xC4) {
      // One segment may hold several tables; each `read` tells how far to move to reach the next.
      for (std::size_t i = 0; i < seg.size();) {
        auto& table = (seg[i] >> 4) == 0 ? dc : ac;
        if ((seg[i] >> 4) > 1 || (seg[i] & 15) > 3) return corrupt();
        const auto used = table[seg[i] & 15].read(seg, i);
        if (!used) return corrupt();
        i += *used;
      }
    } else if (marker == 0xDD) {
      if (seg.size() < 2) return corrupt();
      // The number of units between restart markers; 0 means that there are none.
      restart = big_endian(seg, 0, 2);
    } else if (marker == 0xDA) {
      // The scan header is a count, two bytes for each component and three closing bytes, so three
      // components need 10 bytes.
      if (components.empty() || seg.empty() || seg.size() < 1 + 2u * seg[0] + 3) return corrupt();
      scanned = true;
      ScanBits in(b, at);
      if (sequential) {
        unsigned h_max = 1, v_max = 1;
        // The maximum runs over the whole frame, not only this scan's components, because sampling
        // factors are relative to it.
        for (const Component& c : components) h_max = std::max<unsigned>(h_max, c.h);
        for (const Component& c : components) v_max = std::max<unsigned>(v_max, c.v);
        struct Part {
          const Component* component;
          const Huffman *dc, *ac;
        };
        std::vector<Part> parts;
        // Parts point into `components`, `dc` and `ac`, none of which is resized or reassigned
        // until the scan has been read.
        for (std::size_t i = 0; i < seg[0]; ++i) {
          const auto c = std::find_if(components.begin(), components.end(),
                                      [&](const Component& k) { return k.id == seg[1 + 2 * i]; });
          const Huffman& d = dc[(seg[2 + 2 * i] >> 4) & 3];
          const Huffman& a = ac[seg[2 + 2 * i] & 3];
          if (c == components.end() || !d.defined || !a.defined) return corrupt();
          c->scanned = true;
          parts.push_back({&*c, &d, &a});
        }
        // A scan of one component goes block by block, one of several by units of h x v blocks.
        const bool single = parts.size() == 1;
        // For 17x16 pixels with a component of factors 2x2 as the largest, an interleaved scan has
        // 2 x 1 = 2 units, while a scan of that component alone has 3 x 2 = 6 blocks.
        const std::uint64_t units =
            single ? std::uint64_t{blocks(width, parts[0].component->h, h_max)} *
                         blocks(height, parts[0].component->v, v_max)
                   : std::uint64_t{blocks(width, 1, h_max)} * blocks(height, 1, v_max);
        for (std::uint64_t unit = 0; unit < units; ++unit) {
          // With an interval of 4, a marker is due before units 4, 8 and so on, but not before the
          // first. Reading resumes on a whole byte behind it.
          if (restart != 0 && unit != 0 && unit % restart == 0) {
            const std::size_t next = in.marker();
            if (next + 1 >= b.size() || b[next + 1] < 0xD0 || b[next + 1] > 0xD7) {
              return unexpected(ends_early("JPEG"));
            }
            in = ScanBits(b, next + 2);
          }
          for (const Part& part : parts) {
            // In an interleaved scan a 2x2 component brings four blocks to each unit.
            const unsigned count = single ? 1u : unsigned{part.component->h} * part.component->v;
            for (unsigned k = 0; k < count; ++k) {
              const Scan got = block(in, *part.dc, *part.ac);
              if (got == Scan::ends_early) return unexpected(ends_early("JPEG"));
              if (got == Scan::corrupt) return corrupt();
            }
          }
        }
      }
      // Without a following marker this is the end of the bytes, which the top of the loop reports
      // as data that ends early.
      at = in.marker();
    }
  }
  // A sequential picture may spread its components over several scans, so each must have turned up
  // in one. For other pictures a single scan is enough.
  const bool all = std::all_of(components.begin(), components.end(),
                               [](const Component& c) { return c.scanned; });
  if (!scanned || (sequential && !all)) return unexpected(ends_early("JPEG"));
  return {};
}

}  // namespace

veloran::Result<ImageHeader, std::string> read_header(std::span<const std::uint8_t> bytes) {
  static constexpr std::uint8_t kPng[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  if (bytes.size() >= 8 && std::equal(kPng, kPng + 8, bytes.begin())) return png_header(bytes);
  // The third byte already belongs to the next marker, which is where `jpeg_header` starts.
  if (bytes.size() >= 3 && bytes[0] == 0xFF && bytes[1] == 0xD8 && bytes[2] == 0xFF) {
    return jpeg_header(bytes);
  }
  return unexpected(std::string("not a PNG or JPEG image: only those are read"));
}

// Both walks start at fixed offsets behind the signature, so `header` must come from `read_header`
// on the same bytes.
veloran::Result<void, std::string> check_complete(std::span<const std::uint8_t> bytes,
                                                  const ImageHeader& header) {
  return header.format == ImageFormat::Png ? png_complete(bytes) : jpeg_complete(bytes);
}

veloran::Result<void, std::string> check_size(std::uint64_t width, std::uint64_t height,
                                              const ImageLimits& limits) {
  if (width == 0 || height == 0) {
    return unexpected(std::string("an image must be at least 1 pixel wide and high"));
  }
  const std::string size = "a " + std::to_string(width) + "x" + std::to_string(height) + " image";
  // Tested before the product below, so that sides beyond the limit are never multiplied. Each
  // pixel takes 4 bytes: 100x50 needs 20000.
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
  // Refused on the text of the path alone, with the same answer whether or not the file exists.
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
  // Comes before `reserve`, so an overlong list does not cause an allocation of its size.
  if (it->size() > max) {
    return unexpected("argument `" + std::string(name) + "` has more than " + std::to_string(max) +
                      " bytes");
  }
  std::vector<std::uint8_t> out;
  out.reserve(it->size());
  for (const auto& v : *it) {
    // An unsigned number above the signed range turns negative in this read and is caught by the
    // test for less than 0. 1.0 is refused because it is not an integer in JSON.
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
  // These become the only roots `from_path` may read beneath. An empty text is left out.
  for (const char* name : {"appData", "appCache"}) {
    const auto folder = named_folder(name, folders, identifier);
    if (folder && !folder->empty()) roots_.push_back(*folder);
  }
}

veloran::Result<Image, std::string> ImageService::decoded(
    std::span<const std::uint8_t> bytes) const {
  const auto header = read_header(bytes);
  if (!header) return unexpected(header.error());
  // The size is judged from the header alone, before the data is walked or decoded.
  if (auto fits = check_size(header->width, header->height, limits_); !fits) {
    return unexpected(fits.error());
  }
  if (auto whole = check_complete(bytes, *header); !whole) return unexpected(whole.error());
  auto decoded = decode_(bytes, header->format);
  if (!decoded) return unexpected(decoded.error());
  Image& image = decoded->image;
  // Later code takes `rgba` to be exactly width x height x 4 bytes, so the decoder's result is
  // held to that and to the header's size.
  const std::size_t expected = std::size_t{image.width} * image.height * 4;
  if (image.width != header->width || image.height != header->height ||
      image.rgba.size() != expected) {
    return unexpected(std::string("damaged image: its pixels do not match its header"));
  }
  // A loader fills what the data did not reach, grey or transparent; that is no picture.
  if (decoded->rows < image.height) {
    return unexpected(std::string("damaged image: its data ends before the picture does"));
  }
  return std::move(image);
}

void ImageService::add(const Invocation& call, Image image, const Reply& reply) {
  // Copied first because `image` is moved into the store before the answer is built.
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
    // Negative sides must go before the cast below, which would turn -1 into a huge unsigned
    // number.
    if (*width < 0 || *height < 0) {
      return reply(unexpected(std::string("an image must be at least 1 pixel wide and high"))),
             true;
    }
    const auto w = static_cast<std::uint64_t>(*width), h = static_cast<std::uint64_t>(*height);
    if (auto fits = check_size(w, h, limits_); !fits) return reply(unexpected(fits.error())), true;
    auto rgba = read_bytes(a, "rgba", limits_.pixel_bytes);
    if (!rgba) return reply(unexpected(rgba.error())), true;
    // The limit in `read_bytes` is only an upper bound; here the length must match exactly, so a
    // 2x2 image needs 16 bytes.
    if (rgba->size() != w * h * 4) {
      reply(unexpected("argument `rgba` has " + std::to_string(rgba->size()) + " bytes; a " +
                       std::to_string(w) + "x" + std::to_string(h) + " image needs " +
                       std::to_string(w * h * 4)));
      return true;
    }
    add(call, Image{static_cast<std::uint32_t>(w), static_cast<std::uint32_t>(h), *std::move(rgba)},
        reply);
  } else if (op == "from_bytes" || op == "from_path") {
    // The empty list is only a start value; one of the two branches replaces it before it is
    // tested.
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
    // Looked up under the caller's own label, the same one `add` stored it with.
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

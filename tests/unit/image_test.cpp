// The image service's own decisions: what an encoded image declares before it is decoded, how
// large a picture may be, which files `from_path` may read, and the error texts of its arguments.
#include "shell/builtin/image.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <thread>

#include "shell/gtk/policy/folders.hpp"
#include "tests/unit/service_calls.hpp"

namespace veloran::shell::builtin {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

// Small PNG and JPEG files are built here byte by byte, so each test can damage one exact place.
// The header, size and completeness checks first run on such bytes alone. The OwnFiles fixture
// then lays files, links and a pipe out on disk to test which paths may be read, also while
// another thread swaps them. The last test drives a whole ImageService with a decoder that records
// what reaches it, and so shows which arguments are refused before decoding.
void put32(Bytes& b, std::uint32_t v) {
  // The most significant byte goes first, as PNG stores its numbers: 640 (0x280) becomes 00 00 02
  // 80.
  for (int shift = 24; shift >= 0; shift -= 8) b.push_back(static_cast<std::uint8_t>(v >> shift));
}

// A PNG's chunks: the header, one (empty) data chunk, the end. Only the loader checks sums.
Bytes png(std::uint32_t width, std::uint32_t height) {
  // The eight bytes of the signature, then the length (13) and type of the header chunk. With the
  // sizes and the nine bytes after them the chunk ends at byte 33, and later tests rely on that
  // offset.
  Bytes b = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0, 0, 0, 13, 'I', 'H', 'D', 'R'};
  put32(b, width);
  put32(b, height);
  // Eight bits a channel, colour type 6 (RGBA) and three zero settings complete the 13 bytes of
  // the header. The last four bytes are its check sum, left at zero.
  b.insert(b.end(), {8, 6, 0, 0, 0, 0, 0, 0, 0});
  b.insert(b.end(), {0, 0, 0, 0, 'I', 'D', 'A', 'T', 0, 0, 0, 0});
  b.insert(b.end(), {0, 0, 0, 0, 'I', 'E', 'N', 'D', 0xAE, 0x42, 0x60, 0x82});
  return b;
}

// A whole JPEG file whose Huffman tables have one code each, "0": a DC difference of 0 and the
// end of a block, so that every 8x8 block takes two bits of `scan`. `components` are (id,
// sampling factors); the scan takes those of `scanned`, all when it is empty.
struct JpegFile {
  std::uint16_t width = 8, height = 8;
  std::uint8_t frame = 0xC0;
  // The bits are 00111111: one 0 for the DC difference, one 0 for the end of the block, then ones
  // up to the end of the byte.
  Bytes scan = {0x3F};  // one block, then padding
  // The high half of the factors byte is the horizontal sampling and the low half the vertical, so
  // 0x22 means two by two blocks per unit.
  std::vector<std::pair<std::uint8_t, std::uint8_t>> components = {{1, 0x11}};
  Bytes scanned;
  // The number of units between restart markers. Zero writes no restart segment at all.
  std::uint16_t restart = 0;

  // Writes the segments in the order a decoder needs them: tables and restart interval, then the
  // frame header, the scan header, the scan's data and the end marker. The caller must keep scan
  // in step with the sizes, components and restart interval, as nothing here checks that they
  // agree.
  Bytes bytes() const {
    // The table segment's length of 38 counts its own two bytes and two tables of 18 bytes each.
    Bytes b = {0xFF, 0xD8, 0xFF, 0xC4, 0, 38};
    for (const std::uint8_t table : {0x00, 0x10}) {
      // One byte names the table (0x00 for DC, 0x10 for AC), sixteen bytes count the codes of each
      // length, and the last is the symbol. The single code is one bit long and stands for symbol
      // 0.
      b.insert(b.end(), {table, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x00});
    }
    if (restart != 0) {
      b.insert(b.end(), {0xFF, 0xDD, 0, 4, static_cast<std::uint8_t>(restart >> 8),
                         static_cast<std::uint8_t>(restart)});
    }
    const auto n = static_cast<std::uint8_t>(components.size());
    // The segment's length is 8 bytes plus 3 for each component. JPEG puts the height before the
    // width, the reverse of PNG.
    b.insert(b.end(), {0xFF, frame, 0, static_cast<std::uint8_t>(8 + 3 * n), 8,
                       static_cast<std::uint8_t>(height >> 8), static_cast<std::uint8_t>(height),
                       static_cast<std::uint8_t>(width >> 8), static_cast<std::uint8_t>(width), n});
    for (const auto& [id, factors] : components) b.insert(b.end(), {id, factors, 0});
    Bytes ids = scanned;
    if (ids.empty()) {
      for (const auto& c : components) ids.push_back(c.first);
    }
    const auto ns = static_cast<std::uint8_t>(ids.size());
    b.insert(b.end(), {0xFF, 0xDA, 0, static_cast<std::uint8_t>(6 + 2 * ns), ns});
    // The zero byte selects DC table 0 and AC table 0, the two written above.
    for (const std::uint8_t id : ids) b.insert(b.end(), {id, 0x00});
    // The scan covers coefficients 0 to 63 in one pass, as a baseline scan must.
    b.insert(b.end(), {0, 63, 0});
    b.insert(b.end(), scan.begin(), scan.end());
    b.insert(b.end(), {0xFF, 0xD9});
    return b;
  }
};

// A JPEG start with an APP0 segment, then the frame header `marker` of a `width` x `height` image.
Bytes jpeg(std::uint8_t marker, std::uint16_t width, std::uint16_t height) {
  Bytes b = {0xFF, 0xD8, 0xFF, 0xE0, 0, 16, 'J', 'F', 'I', 'F', 0, 1, 1, 0, 0, 1, 0, 1, 0, 0};
  // The extra 0xFF before the marker is a fill byte, which JPEG allows and a reader has to skip.
  // The length of 17 fits three components, but the bytes stop after their count, so reading the
  // size must not depend on the rest of the segment.
  b.insert(b.end(), {0xFF, 0xFF, marker, 0, 17, 8, static_cast<std::uint8_t>(height >> 8),
                     static_cast<std::uint8_t>(height), static_cast<std::uint8_t>(width >> 8),
                     static_cast<std::uint8_t>(width), 3});
  return b;
}

TEST(Image, HeadersSayFormatAndSizeBeforeAnythingIsDecoded) {
  const Bytes whole = png(1, 1);
  // Twenty bytes hold the signature, the chunk's length and type, and the width, but not the
  // height.
  const Bytes cut(whole.begin(), whole.begin() + 20);
  // 0xC4 lies among the numbers of the frame markers without being one, so a reader that took the
  // whole range for frames would find a 1x1 picture here.
  Bytes no_frame = jpeg(0xC4, 1, 1);  // a Huffman table, then the end of the data
  no_frame.insert(no_frame.end(), {0xFF, 0xD9});
  const struct {
    const char* name;
    Bytes bytes;
    std::optional<ImageHeader> header;
    const char* error;
  } cases[] = {
      {"png", png(640, 480), ImageHeader{ImageFormat::Png, 640, 480}, ""},
      {"baseline jpeg", jpeg(0xC0, 300, 200), ImageHeader{ImageFormat::Jpeg, 300, 200}, ""},
      {"progressive jpeg", jpeg(0xC2, 1, 65535), ImageHeader{ImageFormat::Jpeg, 1, 65535}, ""},
      {"png cut short", cut, std::nullopt, "damaged PNG image: it has no header"},
      {"jpeg without a frame", no_frame, std::nullopt,
       "damaged JPEG image: it has no frame header"},
      {"jpeg cut in a segment", Bytes{0xFF, 0xD8, 0xFF, 0xE0, 0, 16, 'J'}, std::nullopt,
       "damaged JPEG image: it has no frame header"},
      {"gif", Bytes{'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0}, std::nullopt,
       "not a PNG or JPEG image: only those are read"},
      {"svg", Bytes{'<', 's', 'v', 'g', '>'}, std::nullopt,
       "not a PNG or JPEG image: only those are read"},
      {"nothing", Bytes{}, std::nullopt, "not a PNG or JPEG image: only those are read"},
  };
  for (const auto& c : cases) {
    const auto header = read_header(c.bytes);
    if (c.header) {
      ASSERT_TRUE(header) << c.name << ": " << header.error();
      EXPECT_EQ(header->format, c.header->format) << c.name;
      EXPECT_EQ(header->width, c.header->width) << c.name;
      EXPECT_EQ(header->height, c.header->height) << c.name;
    } else {
      ASSERT_FALSE(header) << c.name;
      EXPECT_EQ(header.error(), c.error) << c.name;
    }
  }

  // The default limits are tested at their edges. 8192x1024 is exactly the 8388608 pixels allowed,
  // and 2896x2896 is 8386816, just under. 65535x65535 breaks both rules and gets the message about
  // the sides, so the sides are judged first.
  const ImageLimits limits;
  const struct {
    std::uint64_t width, height;
    const char* error;
  } sizes[] = {
      {1, 1, ""},
      {8192, 1024, ""},
      {2896, 2896, ""},
      {0, 10, "an image must be at least 1 pixel wide and high"},
      {8193, 1, "a 8193x1 image is too large: images may have at most 8192 pixels a side"},
      {4096, 4096, "a 4096x4096 image is too large: images may have at most 8388608 pixels"},
      {65535, 65535,
       "a 65535x65535 image is too large: images may have at most 8192 pixels a side"},
  };
  for (const auto& s : sizes) {
    // An empty string stands for success, so one comparison covers both outcomes.
    const auto fits = check_size(s.width, s.height, limits);
    EXPECT_EQ(fits ? std::string() : fits.error(), s.error) << s.width << "x" << s.height;
  }
}

// A JPEG file of one block's data for a `width` x `height` picture.
Bytes whole_jpeg(std::uint16_t width, std::uint16_t height) {
  // The default scan holds one 8x8 block, so the file is complete up to 8x8 pixels. A larger size,
  // such as 8x16, gives a file whose data is too short.
  JpegFile f;
  f.width = width;
  f.height = height;
  return f.bytes();
}

// Data that ends before the picture its header declares would be decoded into a whole picture,
// the rest filled grey: it is refused before it is decoded.
TEST(Image, DataMustReachTheEndOfThePicture) {
  const auto cut = [](Bytes b, std::size_t n) { return Bytes(b.begin(), b.end() - n); };
  // Each row starts from the one-block file and changes just the fields it is about.
  const auto file = [](auto&& change) {
    JpegFile f;
    change(f);
    return f.bytes();
  };
  Bytes no_data = png(2, 2);
  // The header chunk ends at byte 33, and an empty chunk takes 12 bytes for its length, type and
  // check sum, hence 33 to 45.
  no_data.erase(no_data.begin() + 33, no_data.begin() + 45);  // the IDAT chunk
  Bytes long_chunk = png(2, 2);
  long_chunk[36] = 1;  // an IDAT of 256 bytes, which the file does not hold
  const std::string png_short = "damaged PNG image: its data ends before the picture does";
  const std::string jpeg_short = "damaged JPEG image: its data ends before the picture does";
  const std::string corrupt = "damaged JPEG image: its picture data is corrupt";
  const struct {
    const char* name;
    Bytes bytes;
    std::string error;
  } cases[] = {
      {"png", png(2, 2), ""},
      {"png without its end", cut(png(2, 2), 12), png_short},
      {"png cut in its end", cut(png(2, 2), 1), png_short},
      {"png without data", no_data, png_short},
      {"png with a chunk longer than the file", long_chunk, png_short},
      {"jpeg of one block", JpegFile{}.bytes(), ""},
      {"jpeg without its end", cut(JpegFile{}.bytes(), 2), jpeg_short},
      {"jpeg cut in its scan", cut(JpegFile{}.bytes(), 3), jpeg_short},
      {"jpeg of four blocks", file([](JpegFile& f) { f.width = f.height = 16, f.scan = {0x00}; }),
       ""},
      // The header says two blocks; the data holds one.
      {"jpeg higher than its data", file([](JpegFile& f) { f.height = 16; }), jpeg_short},
      {"jpeg wider than its data", file([](JpegFile& f) { f.width = 9; }), jpeg_short},
      // 4 luma blocks and one of each chroma per 16x16 unit: 12 bits.
      {"jpeg with subsampled colour", file([](JpegFile& f) {
         f.width = f.height = 16, f.components = {{1, 0x22}, {2, 0x11}, {3, 0x11}};
         // Twelve zero bits for the six blocks, then four ones of padding.
         f.scan = {0x00, 0x0F};
       }),
       ""},
      {"jpeg with subsampled colour, two units short", file([](JpegFile& f) {
         // A width of 17 is one pixel more than a 16-pixel unit, so the picture needs two units,
         // or 24 bits, while the data below holds 12.
         f.width = 17, f.height = 16, f.components = {{1, 0x22}, {2, 0x11}, {3, 0x11}};
         f.scan = {0x00, 0x0F};
       }),
       jpeg_short},
      {"jpeg whose colour is never scanned",
       file([](JpegFile& f) { f.components = {{1, 0x11}, {2, 0x11}}, f.scanned = {1}; }),
       jpeg_short},
      {"jpeg with restarts",
       file([](JpegFile& f) { f.width = 16, f.restart = 1, f.scan = {0x3F, 0xFF, 0xD0, 0x3F}; }),
       ""},
      {"jpeg missing a restart",
       file([](JpegFile& f) { f.width = 16, f.restart = 1, f.scan = {0x0F}; }), jpeg_short},
      {"jpeg with a code no table has", file([](JpegFile& f) { f.scan = {0xFE, 0xFE}; }), corrupt},
      {"progressive jpeg", file([](JpegFile& f) { f.frame = 0xC2; }), ""},
      {"progressive jpeg without its end", cut(file([](JpegFile& f) { f.frame = 0xC2; }), 2),
       jpeg_short},
  };
  // In the rows with a restart interval of 1, each block fills its own byte and a marker stands
  // between them: 3F, FF D0, 3F. The byte 0F holds the zero bits of both blocks but no marker, and
  // is refused as too short.
  for (const auto& c : cases) {
    const auto header = read_header(c.bytes);
    ASSERT_TRUE(header) << c.name << ": " << header.error();
    const auto whole = check_complete(c.bytes, *header);
    EXPECT_EQ(whole ? std::string() : whole.error(), c.error) << c.name;
  }
}

// A folder with the application's data folder in it and files around it.
class OwnFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test processes that run at the same time apart. Whatever an earlier
    // process with the same id left behind is removed first.
    base = fs::temp_directory_path() / ("veloran-image-test-" + std::to_string(getpid()));
    fs::remove_all(base);
    root = base / "data" / "app";
    fs::create_directories(root / "sub");
    write(root / "sub" / "icon.png", png(2, 2));
    write(base / "outside.png", png(2, 2));
    fs::create_symlink(base / "outside.png", root / "escape.png");
    fs::create_directory_symlink(root / "sub", root / "alias");
    write(root / "big.png", Bytes(2048, 0));
    // Opening a pipe for reading normally waits until someone opens it for writing, which is what
    // a read must not do here.
    ASSERT_EQ(mkfifo((root / "pipe.png").c_str(), 0600), 0);
  }
  // remove_all deletes links themselves and does not follow them.
  void TearDown() override { fs::remove_all(base); }
  static void write(const fs::path& path, const Bytes& bytes) {
    // The stream is a temporary, so the file is flushed and closed by the end of the statement,
    // before the next step uses it.
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
  }

  fs::path base, root;
};

TEST_F(OwnFiles, FromPathReadsOnlyInsideTheApplicationsFolders) {
  ImageLimits limits;
  limits.encoded_bytes = 1024;
  // The cache folder is never created, so a root that does not exist must not keep files in the
  // other one from being read.
  const std::vector<std::string> roots = {root.string(), (base / "cache" / "app").string()};
  const std::string r = root.string(), b = base.string();
  const std::string outside =
      "` is outside the application's data and cache folders, the only "
      "ones images are read from";
  const std::string link =
      "` goes through a symbolic link: images are read from the application's folders without "
      "following links";
  const struct {
    std::string path;
    std::string error;
  } cases[] = {
      {r + "/sub/icon.png", ""},
      {r + "/sub/../sub/icon.png", ""},
      {r + "/../app/sub/icon.png", ""},
      {r + "//sub/./icon.png", ""},
      {r + "/alias/icon.png", "`" + r + "/alias/icon.png" + link},  // even one that stays inside
      {r + "/escape.png", "`" + r + "/escape.png" + link},
      {r + "/escape.png/", "`" + r + "/escape.png/" + link},
      {r + "/pipe.png", "`" + r + "/pipe.png` is not a file"},  // opened without waiting
      {r + "/sub/icon.png/x", "cannot read `" + r + "/sub/icon.png/x`: no such file"},
      {r + "/../../outside.png", "`" + r + "/../../outside.png" + outside},
      {b + "/outside.png", "`" + b + "/outside.png" + outside},
      {"/etc/hostname", "`/etc/hostname" + outside},
      {"/etc/no-such-file", "`/etc/no-such-file" + outside},  // nothing told about elsewhere
      {r, "`" + r + outside},
      {r + "/missing.png", "cannot read `" + r + "/missing.png`: no such file"},
      {r + "/sub", "`" + r + "/sub` is not a file"},
      {r + "/big.png", "`" + r + "/big.png` is larger than 1 KiB, the most an image file may be"},
      {"sub/icon.png", "`sub/icon.png` is not an absolute path"},
  };
  // Both ways of walking a path must give the same result and the same error text for each row.
  for (const auto walk : {beneath::Walk::kernel, beneath::Walk::by_name}) {
    for (const auto& c : cases) {
      const auto bytes = read_own_file(c.path, roots, limits, walk);
      EXPECT_EQ(bytes ? std::string() : bytes.error(), c.error) << c.path;
      if (bytes) {
        EXPECT_EQ(*bytes, png(2, 2)) << c.path;
      }
    }
  }
}

// A writer in the data folder swaps the file a page asks for with a link to a file outside and
// with a pipe, and a folder on the way with a link to a folder outside, while reads run: no read
// ever returns the bytes outside, and none waits for the pipe's writer.
TEST_F(OwnFiles, FromPathReadsWhatItOpenedWhileTheFolderChanges) {
  // These 64 bytes cannot be mistaken for png(2, 2), which has 57, so each successful read can be
  // told to come from inside or outside.
  const Bytes secret(64, 0x5A);
  write(base / "secret.png", secret);
  fs::create_directory(base / "elsewhere");
  write(base / "elsewhere" / "icon.png", secret);
  // The partner for the exchange below: after one swap `sub` is the link to the outside folder and
  // `sub-link` the real folder, and after the next they are back.
  fs::create_directory_symlink(base / "elsewhere", root / "sub-link");
  write(root / "swap.png", png(2, 2));
  const std::vector<std::string> roots = {root.string()};

  std::atomic<bool> stop = false;
  std::thread writer([&] {
    const fs::path next = root / "swap.next";
    for (unsigned i = 0; !stop; ++i) {
      ::renameat2(AT_FDCWD, (root / "sub").c_str(), AT_FDCWD, (root / "sub-link").c_str(),
                  RENAME_EXCHANGE);
      std::error_code ignored;
      fs::remove(next, ignored);
      // Each new entry is made under another name and then renamed over swap.png. The rename
      // replaces it in one step, so a reader never meets a half-written PNG under that name.
      if (i % 3 == 0) write(next, png(2, 2));
      if (i % 3 == 1) fs::create_symlink(base / "secret.png", next, ignored);
      if (i % 3 == 2) fs::create_hard_link(root / "pipe.png", next, ignored);  // the same pipe
      ::rename(next.c_str(), (root / "swap.png").c_str());
    }
  });

  struct Seen {
    bool secret = false, read = false, refused = false;
  };
  // The reads run on a thread of their own so that this one can give up waiting if a read hangs.
  auto reads = std::async(std::launch::async, [&] {
    Seen seen;
    for (const auto walk : {beneath::Walk::kernel, beneath::Walk::by_name}) {
      for (int i = 0; i < 3000; ++i) {
        for (const char* name : {"swap.png", "sub/icon.png"}) {
          const auto bytes = read_own_file((root / name).string(), roots, ImageLimits{}, walk);
          seen.secret = seen.secret || (bytes && *bytes == secret);
          seen.read = seen.read || (bytes && *bytes == png(2, 2));
          // Refusals are expected whenever a link or the pipe is in place at that moment, so they
          // are noted and not counted as failures.
          seen.refused = seen.refused || !bytes;
        }
      }
    }
    return seen;
  });
  const bool waited = reads.wait_for(std::chrono::seconds(30)) == std::future_status::timeout;
  // The writer is stopped and joined on either outcome, before any expectation is checked.
  stop = true;
  writer.join();
  if (waited) {
    // A read stuck in the open of the pipe: a writer lets it go, so that the test can end.
    const int fd = ::open((root / "pipe.png").c_str(), O_WRONLY | O_NONBLOCK);
    // With O_NONBLOCK, opening a pipe for writing fails at once when no reader is there, so there
    // may be nothing to close.
    if (fd >= 0) ::close(fd);
  }
  // This blocks until the reads are done, so it must come after a stuck read has been let go.
  const Seen seen = reads.get();
  EXPECT_FALSE(waited) << "a read waited for the pipe's writer";
  EXPECT_FALSE(seen.secret) << "a read returned the file outside the folder";
  // The swaps did race the reads.
  EXPECT_TRUE(seen.read);
  // Without both a success and a refusal, the test would not have shown that reads met the folder
  // in its different states.
  EXPECT_TRUE(seen.refused);
}

TEST_F(OwnFiles, ArgumentsAreCheckedBeforeAnythingIsDecoded) {
  Resources resources;
  std::vector<ImageFormat> decoded;
  bool lie = false;     // the decoder gives another size than the header said
  bool short_ = false;  // the data it was given filled only the top row
  // The flags are captured by reference, so setting them later changes what the service's decoder
  // does without building a new service.
  Decode decode = [&](std::span<const std::uint8_t> bytes, ImageFormat format) {
    decoded.push_back(format);
    const auto header = read_header(bytes);
    const std::uint32_t w = header->width + (lie ? 1 : 0), h = header->height;
    // Four bytes for each pixel, multiplied as size_t. The second member tells how many rows the
    // data filled: one when short_ is set, else the whole height.
    return veloran::Result<Decoded, std::string>(
        Decoded{Image{w, h, Bytes(std::size_t{w} * h * 4, 7)}, short_ ? 1 : h});
  };
  gtk::policy::XdgFolders xdg;
  xdg.data = (base / "data").string();
  xdg.cache = (base / "cache").string();
  // The data folder and the identifier "app" together lead to the fixture's root, so from_path
  // finds the files laid out in SetUp.
  ImageService service(resources, decode, gtk::policy::xdg_folders(xdg), "app");
  const auto bytes_of = [](const Bytes& b) { return nlohmann::json(b); };

  const struct {
    const char* operation;
    // nlohmann::json reads a braced list of pairs that start with a string as an object. So {{"0",
    // 137}} is an object and not a list of bytes, and is refused.
    nlohmann::json args;
    std::string error;
  } cases[] = {
      {"new", {{"width", 1}, {"height", 1}, {"rgba", {1, 2, 3, 4}}}, ""},
      {"new",
       {{"width", 2}, {"height", 1}, {"rgba", {1, 2, 3, 4}}},
       "argument `rgba` has 4 bytes; a 2x1 image needs 8"},
      {"new",
       {{"width", 1}, {"height", 1}, {"rgba", {1, 2, 3, 256}}},
       "argument `rgba` must be a list of byte values (0 to 255)"},
      {"new",
       {{"width", 1}, {"height", 1}, {"rgba", "AQIDBA=="}},
       "argument `rgba` must be a list of byte values (0 to 255)"},
      {"new",
       {{"width", 1.5}, {"height", 1}, {"rgba", {1, 2, 3, 4}}},
       "argument `width` must be a whole number"},
      {"new", {{"width", -1}, {"height", 1}}, "an image must be at least 1 pixel wide and high"},
      {"new",
       {{"width", 100000}, {"height", 1}},
       "a 100000x1 image is too large: images may have at most 8192 pixels a side"},
      {"new", {{"height", 1}}, "missing argument `width`"},
      {"from_bytes", {{"bytes", bytes_of(png(3, 2))}}, ""},
      {"from_bytes", {{"bytes", bytes_of(whole_jpeg(3, 2))}}, ""},
      {"from_bytes",
       {{"bytes", bytes_of(whole_jpeg(8, 16))}},
       "damaged JPEG image: its data ends before the picture does"},
      {"from_bytes",
       {{"bytes", bytes_of(png(20000, 20000))}},
       "a 20000x20000 image is too large: images may have at most 8192 pixels a side"},
      {"from_bytes", {{"bytes", {'G', 'I', 'F'}}}, "not a PNG or JPEG image: only those are read"},
      {"from_bytes",
       {{"bytes", {{"0", 137}}}},
       "argument `bytes` must be a list of byte values (0 to 255)"},
      {"from_path", {{"path", (root / "sub" / "icon.png").string()}}, ""},
      {"from_path", {{"path", 5}}, "argument `path` must be text"},
      {"size", {{"rid", 999}}, "no object with id 999"},
  };
  // The rows share one service and one decoded list. The list checked after the loop therefore
  // follows the rows' order: the 3x2 PNG, the 3x2 JPEG, then icon.png from the disk.
  for (const auto& c : cases) {
    EXPECT_EQ(calls::error_of(service, calls::call_from("main", c.operation, c.args)), c.error)
        << c.operation << " " << c.args.dump();
  }
  // Only what passed the checks reached the decoder, with the format its header showed.
  EXPECT_EQ(decoded,
            (std::vector<ImageFormat>{ImageFormat::Png, ImageFormat::Jpeg, ImageFormat::Png}));

  // The header says 3x2 and the decoder now answers 4x2.
  lie = true;
  EXPECT_EQ(calls::error_of(
                service, calls::call_from("main", "from_bytes", {{"bytes", bytes_of(png(3, 2))}})),
            "damaged image: its pixels do not match its header");
  // Cleared first, so that the row count alone is wrong: one row filled of two.
  lie = false;
  short_ = true;
  EXPECT_EQ(calls::error_of(
                service, calls::call_from("main", "from_bytes", {{"bytes", bytes_of(png(3, 2))}})),
            "damaged image: its data ends before the picture does");

  const auto made = calls::run(
      service,
      calls::call_from("main", "new", {{"width", 2}, {"height", 1}, {"rgba", Bytes(8, 9)}}));
  ASSERT_TRUE(made) << made.error();
  EXPECT_EQ((*made)["width"], 2);
  // The id returned by "new" is how later calls name the image.
  const nlohmann::json rid = {{"rid", (*made)["rid"]}};
  EXPECT_EQ(*calls::run(service, calls::call_from("main", "rgba", rid)),
            nlohmann::json(Bytes(8, 9)));
  EXPECT_EQ(*calls::run(service, calls::call_from("main", "size", rid)),
            (nlohmann::json{{"width", 2}, {"height", 1}}));
  // An image belongs to the caller that made it. Another caller gets the same message as for an id
  // that does not exist.
  EXPECT_EQ(calls::error_of(service, calls::call_from("other", "size", rid)),
            "no object with id " + (*made)["rid"].dump());
}

}  // namespace
}  // namespace veloran::shell::builtin

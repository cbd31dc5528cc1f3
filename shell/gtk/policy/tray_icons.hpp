#pragma once
// The pictures a StatusNotifierItem and its dbusmenu are given, at the sizes Linux trays show
// them: a tray icon's pixmaps (ARGB32 in network byte order, as the item's IconPixmap carries
// them) and the icons of its menu's items (PNG data, as dbusmenu's icon-data carries them).
// Pages may give pictures of thousands of pixels a side; they are made small once, the first
// time an icon shows them, and kept while an icon holds them, so that reading a tray icon or its
// menu over the bus only copies what is ready.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "shell/builtin/resources.hpp"

namespace veloran::shell::gtk::policy {

using builtin::Image;
using builtin::Picture;

// The sides (in pixels) trays show their icons at; a tray takes the nearest it is given.
inline constexpr std::uint32_t kTrayIconSides[] = {16, 22, 24, 32, 48};
// The side of item icons in tray menus.
inline constexpr std::uint32_t kMenuIconSide = 16;

// `image` within a square of `side` pixels, its aspect kept: averaged down when it is larger
// (transparent pixels do not darken their neighbours), as it is when it fits.
Image fitted(const Image& image, std::uint32_t side);

// The pixels of `image` as the StatusNotifierItem carries them: ARGB, 8 bits each, in that byte
// order (32-bit big-endian words), rows from the top.
std::vector<std::uint8_t> argb_pixels(const Image& image);

// One size of a tray icon, as the StatusNotifierItem carries it.
struct Pixmap {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<std::uint8_t> argb;
};

// The pixmaps of a tray icon showing `image`: one for each of kTrayIconSides the image is larger
// than, then the image itself when it fits the largest.
std::vector<Pixmap> tray_pixmaps(const Image& image);

using Pixmaps = std::shared_ptr<const std::vector<Pixmap>>;
using Png = std::shared_ptr<const std::vector<std::uint8_t>>;

// The tray forms of each picture, made the first time it is asked for and kept while the picture
// lives. PNG encoding is the toolkit's.
class TrayIconForms {
 public:
  using EncodePng = std::function<std::vector<std::uint8_t>(const Image& image)>;
  explicit TrayIconForms(EncodePng encode) : encode_(std::move(encode)) {}

  // The picture's pixmaps as a tray icon (none for no picture).
  Pixmaps pixmaps(const Picture& picture);
  // The picture as a menu item's icon: PNG data of at most kMenuIconSide a side (none for no
  // picture).
  Png menu_icon(const Picture& picture);

 private:
  struct Forms {
    std::weak_ptr<const Image> picture;
    Pixmaps pixmaps;
    Png menu_icon;
  };
  Forms& forms(const Picture& picture);

  EncodePng encode_;
  std::map<const Image*, Forms> forms_;
};

}  // namespace veloran::shell::gtk::policy
